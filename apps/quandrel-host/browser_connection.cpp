/*
 * Builds the Qt SQL connection that the Database view browses rows with, and leaves opening it to
 * the caller. The form of the location decides the driver: a PostgreSQL location is taken apart by
 * libpq's own parser and handed to QPSQL in pieces, and what remains is a path for QSQLITE. In
 * both branches the restriction to reading travels in the connect options, so these are set before
 * anyone opens the connection.
 */
#include "browser_connection.h"

#include <QRegularExpression>
#include <QStringList>
#include <memory>
#include <utility>

#include "common/failure.h"

#ifdef QUANDREL_HAVE_POSTGRES
#include <libpq-fe.h>
#endif

namespace quandrel::apps {
namespace {

constexpr int kLocationUnreadable = 3146;  // the connection-failed number

// A value as libpq reads it in keyword=value pairs: quoted, its quotes and backslashes escaped.
QString quotedValue(const QString& value) {
    QString escaped = value;
    // Backslashes go first: done after the quotes, this step would double the backslash that
    // protects each quote. So a'b becomes 'a\'b'; in the other order it would be 'a\\'b', which
    // ends at the middle quote.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

#ifdef QUANDREL_HAVE_POSTGRES
QSqlDatabase addPostgresConnection(const QString& location, const QString& name) {
    char* error = nullptr;
    // Owning the array here frees it on the throws further down too. The UTF-8 bytes are a
    // temporary that lives until the parse call is over.
    std::unique_ptr<PQconninfoOption, void (*)(PQconninfoOption*)> parsed(
        PQconninfoParse(location.toUtf8().constData(), &error), PQconninfoFree);
    if (!parsed) {
        const QString why = error ? QString::fromUtf8(error).trimmed() : QStringLiteral("?");
        // The text is libpq's allocation and has been copied into `why`, so it is released before
        // the throw leaves the function.
        PQfreemem(error);
        throw Failure(kLocationUnreadable,
                      "De databaselocatie is niet te lezen (" + why.toStdString() +
                          "). Schrijf haar als postgresql://gebruiker@host/database of als "
                          "host=... dbname=...",
                      "Databaseweergave");
    }
    // The driver quotes these itself; the rest it passes on as options.
    QString host, port, user, dbname, password;
    const std::pair<const char*, QString*> ownFields[] = {{"host", &host},
                                                          {"port", &port},
                                                          {"user", &user},
                                                          {"dbname", &dbname},
                                                          {"password", &password}};
    // What the server's sessions of this view may not do, after what the location asks.
    QString options;
    QStringList passedOn;
    // The array ends at an entry without a keyword. The parser fills `val` only for what the
    // location itself names, so everything else stays with libpq's defaults and environment
    // variables.
    for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option) {
        if (!option->val)
            continue;
        const QString keyword = QString::fromUtf8(option->keyword);
        const QString value = QString::fromUtf8(option->val);
        QString* own = nullptr;
        for (const auto& [field, target] : ownFields)
            own = keyword == QLatin1String(field) ? target : own;
        if (own)
            *own = value;
        else if (keyword == QLatin1String("options"))
            options = value + QLatin1Char(' ');
        else
            passedOn << keyword + QLatin1Char('=') + quotedValue(value);
    }
    // Last in the list, because the server lets a later -c win over an earlier one for the same
    // setting. A location with options=-c work_mem=8MB gives options='-c work_mem=8MB -c
    // default_transaction_read_only=on'.
    passedOn << QStringLiteral("options=") +
                    quotedValue(options + QStringLiteral("-c default_transaction_read_only=on"));
    // The driver joins its options with ';' and turns each ';' into a space for libpq.
    for (const QString& pair : passedOn) {
        if (pair.contains(QLatin1Char(';'))) {
            // Only the keyword before the first '=' goes into the message, so the value is not
            // shown.
            throw Failure(kLocationUnreadable,
                          "De databaseweergave kan een ';' in de locatie niet doorgeven (" +
                              pair.section(QLatin1Char('='), 0, 0).toStdString() +
                              "). Geef die instelling in PGSERVICE of een omgevingsvariabele.",
                          "Databaseweergave");
        }
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    database.setHostName(host);
    // Without a port the connection keeps Qt's unset value, and libpq chooses.
    if (!port.isEmpty())
        database.setPort(port.toInt());
    database.setUserName(user);
    database.setDatabaseName(dbname);
    database.setPassword(password);
    database.setConnectOptions(passedOn.join(QLatin1Char(';')));
    return database;
}
#endif

}  // namespace

bool isPostgresLocation(const QString& location) {
    static const QRegularExpression keywordForm(QStringLiteral("^\\s*[a-z_]+\\s*="));
    return location.startsWith(QStringLiteral("postgresql://")) ||
           location.startsWith(QStringLiteral("postgres://")) ||
           keywordForm.match(location).hasMatch();
}

QSqlDatabase addBrowserConnection(const QString& location, const QString& name) {
    if (isPostgresLocation(location)) {
#ifdef QUANDREL_HAVE_POSTGRES
        return addPostgresConnection(location, name);
#else
        throw Failure(kLocationUnreadable,
                      "Deze Quandrel is zonder PostgreSQL gebouwd: kies een SQLite-database.",
                      "Databaseweergave");
#endif
    }
    QString path = location;
    if (path.startsWith(QStringLiteral("sqlite:")))
        path = path.mid(7);
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    database.setDatabaseName(path);
    // SQLite does not create a missing file in this mode; opening it fails instead.
    database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    return database;
}

}  // namespace quandrel::apps
