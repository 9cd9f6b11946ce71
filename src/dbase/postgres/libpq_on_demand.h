// libpq, PostgreSQL's client library, loaded when the first PostgreSQL database is opened
// rather than with every program: libpq and the libraries it brings bind all their symbols when
// they are loaded, which would cost a SQLite run more than its own start-up.
//
// libpq_on_demand.cpp defines the libpq functions the component calls, with libpq's own
// signatures (<libpq-fe.h>), so their callers read as any libpq program. Each passes the call
// on to the library, which the first call loads, once for the process whichever thread makes it,
// by its run-time name, or by the file QUANDREL_LIBPQ names when that is not empty. The definitions
// are hidden: no other library in the process (a Qt SQL driver with its own libpq) binds to
// them, and the program names no libpq among the libraries it needs. A libpq function newly
// called anywhere in the component gets its line in the list and its definition there: until
// then the programs do not link.
//
// When the library cannot be loaded, or lacks a function the component calls, every one of
// these functions throws the failure of a server out of reach (failures::kServerUnreachable,
// source::kDatabase), saying what to install; nothing of libpq is called then, and the next call
// tries again (the library may have been installed since).
#pragma once

#include <libpq-fe.h>

namespace quandrel::dbase::postgres {

// The environment variable naming the libpq file to load instead of its run-time name (a path,
// or a name the dynamic loader searches for), for a libpq of another location or version.
inline constexpr const char* kLibpqVariable = "QUANDREL_LIBPQ";

}  // namespace quandrel::dbase::postgres
