/*
 * Forwards libpq calls to a library opened at run time: a forwarder at the end asks libpq() for a
 * table of function pointers and calls the slot that bears its own name. One macro list generates
 * both the table's slots and the symbol look-ups that fill them, while the forwarders are written
 * out by hand. The table, a mutex and an atomic pointer are shared by all threads; the pointer is
 * set only after load has filled every slot, so a forwarder never calls through a half-filled
 * table.
 */
#include "dbase/postgres/libpq_on_demand.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <type_traits>

#include "dbase/engine.h"
#include "dbase/engine_failures.h"

namespace quandrel::dbase::postgres {
namespace {

// Every libpq function the component calls, each defined below.
#define QUANDREL_LIBPQ_FUNCTIONS(X) \
    X(PQclear)                      \
    X(PQconnectdb)                  \
    X(PQconnectdbParams)            \
    X(PQconninfoFree)               \
    X(PQconninfoParse)              \
    X(PQdb)                         \
    X(PQenterPipelineMode)          \
    X(PQerrorMessage)               \
    X(PQexec)                       \
    X(PQexecParams)                 \
    X(PQexecPrepared)               \
    X(PQexitPipelineMode)           \
    X(PQfinish)                     \
    X(PQfname)                      \
    X(PQfreemem)                    \
    X(PQftype)                      \
    X(PQgetResult)                  \
    X(PQgetisnull)                  \
    X(PQgetlength)                  \
    X(PQgetvalue)                   \
    X(PQhost)                       \
    X(PQhostaddr)                   \
    X(PQnfields)                    \
    X(PQntuples)                    \
    X(PQpipelineSync)               \
    X(PQport)                       \
    X(PQputCopyData)                \
    X(PQputCopyEnd)                 \
    X(PQreset)                      \
    X(PQresultErrorField)           \
    X(PQresultErrorMessage)         \
    X(PQresultStatus)               \
    X(PQsendQuery)                  \
    X(PQsendQueryParams)            \
    X(PQsendQueryPrepared)          \
    X(PQsetClientEncoding)          \
    X(PQsetNoticeProcessor)         \
    X(PQsslInUse)                   \
    X(PQstatus)                     \
    X(PQtransactionStatus)          \
    X(PQuser)

// One pointer for each name in the list. A forwarder whose name is not in the list does not
// compile, since its slot does not exist.
struct Functions {
// The type comes from the declaration in libpq-fe.h, so PQntuples gets an int (*)(const PGresult*)
// and no signature is repeated here. The leading :: is needed because the member has the same name
// as the function. Inside decltype the function is only named, not used, so the slot by itself
// requires no definition at link time.
#define QUANDREL_LIBPQ_SLOT(name) decltype(&::name) name = nullptr;
    QUANDREL_LIBPQ_FUNCTIONS(QUANDREL_LIBPQ_SLOT)
#undef QUANDREL_LIBPQ_SLOT
};

// What the user can do about a library that cannot serve: the one the program was built for,
// unless QUANDREL_LIBPQ names another.
std::string remedy(bool named, const char* installThis) {
    // False also when the variable is set but empty, so the advice speaks of the variable only
    // when its value chose the file.
    if (!named)
        return std::string("installeer ") + installThis;
    return std::string("laat ") + kLibpqVariable + " een passende libpq noemen, of haal " +
           kLibpqVariable + " weg en installeer " + installThis;
}

// Loads the library into `functions`; returns why it cannot serve, or nothing.
std::string load(Functions& functions) {
    // Read again at each attempt, so a value changed after a failure counts at the next call. The
    // pointer leads into the environment itself and is used until load returns.
    const char* named = std::getenv(kLibpqVariable);
    // Unset and empty are the same: QUANDREL_LIBPQ="" loads the run-time name.
    const bool isNamed = named && *named;
    const char* file = isNamed ? named : QUANDREL_LIBPQ_SONAME;
    // Lazily: libpq and most of its libraries bind every symbol at load whatever the flag, and
    // those that do not (Kerberos, GMP, libffi) bind as they are used, as when linked.
    void* library = ::dlopen(file, RTLD_LAZY | RTLD_LOCAL);
    // dlerror is read before any other dl call, which could replace its text.
    if (!library) {
        return std::string("De PostgreSQL-clientbibliotheek kan niet worden geladen (") +
               ::dlerror() + "): " + remedy(isNamed, QUANDREL_LIBPQ_PACKAGE);
    }
    // The first name not found, in the order of the list. It points to a string literal of this
    // program, not into the library, so it can still be printed after dlclose.
    const char* missing = nullptr;
    // Fills one slot. A missing symbol does not stop the pass: the slot becomes null and the later
    // ones are still looked up, but only the first missing name is reported.
    const auto bind = [&](auto& slot, const char* name) {
        void* symbol = ::dlsym(library, name);
        if (!symbol && !missing)
            missing = name;
        // decltype(slot) is a reference because slot is one; the reference is removed so that the
        // cast yields the function pointer itself.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(symbol);
    };
// For PQexec this becomes bind(functions.PQexec, "PQexec").
#define QUANDREL_LIBPQ_BIND(name) bind(functions.name, #name);
    QUANDREL_LIBPQ_FUNCTIONS(QUANDREL_LIBPQ_BIND)
#undef QUANDREL_LIBPQ_BIND
    if (missing) {
        ::dlclose(library);
        // The slots filled so far now point into a closed library. Nothing reads them, because
        // libpq() does not publish the table after a failure, and the next attempt writes them all
        // again.
        return std::string("De PostgreSQL-clientbibliotheek ") + file + " mist " + missing + ": " +
               remedy(isNamed, "een nieuwere " QUANDREL_LIBPQ_PACKAGE);
    }
    // The handle is dropped without dlclose on purpose: the library must stay loaded for as long
    // as the slots can be called, which is until the process ends.
    return {};
}

// The functions once the library serves, loaded at the first call. A library that could not
// be loaded is tried again at the next call: it may have been installed since.
const Functions& libpq() {
    // Null until a load has succeeded. The acquire here pairs with the release below, so a thread
    // that sees the pointer also sees the filled slots, and later calls take no lock.
    static std::atomic<const Functions*> loaded{nullptr};
    if (const Functions* functions = loaded.load(std::memory_order_acquire))
        return *functions;
    static std::mutex loading;
    static Functions functions;
    const std::lock_guard<std::mutex> lock(loading);
    // Looked at again under the lock, since another thread may have finished loading while this
    // one waited. Relaxed is enough here: the mutex already orders the two threads.
    if (!loaded.load(std::memory_order_relaxed)) {
        // The throw releases the lock and leaves the pointer null, which is what makes the next
        // call try again.
        if (const std::string why = load(functions); !why.empty())
            failures::raise(failures::kServerUnreachable, source::kDatabase, why);
        loaded.store(&functions, std::memory_order_release);
    }
    return functions;
}

}  // namespace
}  // namespace quandrel::dbase::postgres

using quandrel::dbase::postgres::libpq;

// libpq's functions, hidden: see the header.
#pragma GCC visibility push(hidden)
extern "C" {

// The call goes through the slot, not back into this function. As one table serves the whole
// process, a result is released by the same library that allocated it, even when another libpq is
// loaded beside it.
void PQclear(PGresult* res) {
    libpq().PQclear(res);
}

PGconn* PQconnectdb(const char* conninfo) {
    return libpq().PQconnectdb(conninfo);
}

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values,
                          int expand_dbname) {
    return libpq().PQconnectdbParams(keywords, values, expand_dbname);
}

void PQconninfoFree(PQconninfoOption* connOptions) {
    libpq().PQconninfoFree(connOptions);
}

// Needs no session, so carriesPassword can be the call that loads the library, and can then throw
// the load failure before any connection is tried.
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
    return libpq().PQconninfoParse(conninfo, errmsg);
}

char* PQdb(const PGconn* conn) {
    return libpq().PQdb(conn);
}

int PQenterPipelineMode(PGconn* conn) {
    return libpq().PQenterPipelineMode(conn);
}

char* PQerrorMessage(const PGconn* conn) {
    return libpq().PQerrorMessage(conn);
}

PGresult* PQexec(PGconn* conn, const char* query) {
    return libpq().PQexec(conn, query);
}

PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths,
                       const int* paramFormats, int resultFormat) {
    return libpq().PQexecParams(conn, command, nParams, paramTypes, paramValues, paramLengths,
                                paramFormats, resultFormat);
}

PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams,
                         const char* const* paramValues, const int* paramLengths,
                         const int* paramFormats, int resultFormat) {
    return libpq().PQexecPrepared(conn, stmtName, nParams, paramValues, paramLengths, paramFormats,
                                  resultFormat);
}

int PQexitPipelineMode(PGconn* conn) {
    return libpq().PQexitPipelineMode(conn);
}

// Ends the session only; the library stays loaded for the next one.
void PQfinish(PGconn* conn) {
    libpq().PQfinish(conn);
}

char* PQfname(const PGresult* res, int field_num) {
    return libpq().PQfname(res, field_num);
}

// Text that libpq allocated, such as the errmsg of PQconninfoParse, has to come back through here
// rather than go to the program's own free.
void PQfreemem(void* ptr) {
    libpq().PQfreemem(ptr);
}

Oid PQftype(const PGresult* res, int field_num) {
    return libpq().PQftype(res, field_num);
}

PGresult* PQgetResult(PGconn* conn) {
    return libpq().PQgetResult(conn);
}

int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
    return libpq().PQgetisnull(res, tup_num, field_num);
}

int PQgetlength(const PGresult* res, int tup_num, int field_num) {
    return libpq().PQgetlength(res, tup_num, field_num);
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    return libpq().PQgetvalue(res, tup_num, field_num);
}

char* PQhost(const PGconn* conn) {
    return libpq().PQhost(conn);
}

char* PQhostaddr(const PGconn* conn) {
    return libpq().PQhostaddr(conn);
}

int PQnfields(const PGresult* res) {
    return libpq().PQnfields(res);
}

int PQntuples(const PGresult* res) {
    return libpq().PQntuples(res);
}

int PQpipelineSync(PGconn* conn) {
    return libpq().PQpipelineSync(conn);
}

char* PQport(const PGconn* conn) {
    return libpq().PQport(conn);
}

int PQputCopyData(PGconn* conn, const char* buffer, int nbytes) {
    return libpq().PQputCopyData(conn, buffer, nbytes);
}

int PQputCopyEnd(PGconn* conn, const char* errormsg) {
    return libpq().PQputCopyEnd(conn, errormsg);
}

void PQreset(PGconn* conn) {
    libpq().PQreset(conn);
}

// May answer null for a field the server did not send; errors.cpp turns that into an empty string
// before comparing codes.
char* PQresultErrorField(const PGresult* res, int fieldcode) {
    return libpq().PQresultErrorField(res, fieldcode);
}

char* PQresultErrorMessage(const PGresult* res) {
    return libpq().PQresultErrorMessage(res);
}

ExecStatusType PQresultStatus(const PGresult* res) {
    return libpq().PQresultStatus(res);
}

int PQsendQuery(PGconn* conn, const char* query) {
    return libpq().PQsendQuery(conn, query);
}

int PQsendQueryParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                      const char* const* paramValues, const int* paramLengths,
                      const int* paramFormats, int resultFormat) {
    return libpq().PQsendQueryParams(conn, command, nParams, paramTypes, paramValues, paramLengths,
                                     paramFormats, resultFormat);
}

int PQsendQueryPrepared(PGconn* conn, const char* stmtName, int nParams,
                        const char* const* paramValues, const int* paramLengths,
                        const int* paramFormats, int resultFormat) {
    return libpq().PQsendQueryPrepared(conn, stmtName, nParams, paramValues, paramLengths,
                                       paramFormats, resultFormat);
}

int PQsetClientEncoding(PGconn* conn, const char* encoding) {
    return libpq().PQsetClientEncoding(conn, encoding);
}

PQnoticeProcessor PQsetNoticeProcessor(PGconn* conn, PQnoticeProcessor proc, void* arg) {
    return libpq().PQsetNoticeProcessor(conn, proc, arg);
}

int PQsslInUse(PGconn* conn) {
    return libpq().PQsslInUse(conn);
}

ConnStatusType PQstatus(const PGconn* conn) {
    return libpq().PQstatus(conn);
}

PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
    return libpq().PQtransactionStatus(conn);
}

char* PQuser(const PGconn* conn) {
    return libpq().PQuser(conn);
}

}  // extern "C"
#pragma GCC visibility pop
