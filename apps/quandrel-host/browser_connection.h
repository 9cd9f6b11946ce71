// The Database view's own connection, made from the location the host opened, that can only
// read: an SQLite file opened read-only, or a PostgreSQL server as libpq itself reads the
// location (a postgresql:// URI or keyword=value pairs, with every parameter it names: sslmode,
// a socket directory as host, options, ...), its transactions read-only. The password comes
// from libpq's PGPASSWORD or ~/.pgpass, as for the host's own connection.
#pragma once

#include <QSqlDatabase>
#include <QString>

namespace quandrel::apps {

// A postgresql:// or postgres:// URI, or libpq's keyword=value form ("host=... dbname=...").
bool isPostgresLocation(const QString& location);

// Adds (does not open) the Qt SQL connection `name` for `location`. Throws Failure when the
// location cannot be read, or has a value the Qt driver cannot pass on (a ';').
QSqlDatabase addBrowserConnection(const QString& location, const QString& name);

}  // namespace quandrel::apps
