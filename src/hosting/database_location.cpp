/*
 * Opens a database on a PostgreSQL server or in an SQLite file, and makes or checks the head
 * tables an import needs. openDatabase picks the engine from the location's form and answers a
 * workspace with its database. ensureHeadTables needs both, since the workspace carries the
 * transaction around the changes to the database; missingHeadTables just looks and changes
 * nothing.
 */
#include "hosting/database_location.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "dbase/sqlite/sqlite_engine.h"
#include "hosting/server_location.h"
#ifdef QUANDREL_HAVE_POSTGRES
#include "dbase/postgres/postgres_engine.h"
#endif

namespace quandrel::apps {
namespace {

namespace type = dbase::field_type;

struct FieldSpec {
    const char* name;
    int16_t type;
    int32_t size;
};

constexpr FieldSpec kId{"Id", type::kLong, 4};
constexpr FieldSpec kIdOwner{"Id_Owner", type::kLong, 4};
constexpr FieldSpec kElemType{"ElemType", type::kText, 24};
constexpr FieldSpec kElemTypeOwner{"ElemType_Owner", type::kText, 24};

bool tableExists(dbase::Database& database, const std::string& name) {
    // A Failure from the lookup is read as absence; other exceptions pass on to the caller.
    try {
        database.TableDefs(name);
        return true;
    } catch (const Failure&) {
        return false;
    }
}

void makeTable(dbase::Database& database, const std::string& name,
               const std::vector<FieldSpec>& fields) {
    auto table = database.CreateTableDef(name);
    for (const FieldSpec& spec : fields) {
        auto field = table->CreateField(spec.name, spec.type, spec.size);
        // This compares pointers, not text. It holds for copies of kId, so a table that needs the
        // automatic key must be given kId itself rather than a new spec named "Id".
        if (spec.name == kId.name) {
            field->SetAttributes(dbase::field_attribute::kAutoIncrement |
                                 dbase::field_attribute::kFixedField);
            field->SetRequired(true);
        }
        // Keeps "" out of the type columns, so an element type is never an empty text.
        if (spec.type == type::kText)
            field->SetAllowZeroLength(false);
        table->AppendField(field);
    }
    database.AppendTableDef(table);
}

#ifdef QUANDREL_HAVE_POSTGRES
// What libpq cannot read of a location that spells no password (so its words may be shown).
void refuseUnreadable(const std::string& location) {
    try {
        // Called for its parsing alone: the answer is dropped, and a location libpq cannot read
        // shows itself by the Failure.
        dbase::postgres::carriesPassword(location);
    } catch (const Failure& f) {
        // A URI cannot be a file path by mistake, so its Failure goes on unchanged. The keyword
        // form is known by its "=", which a path may hold too, hence the added hint.
        if (location.find("://") != std::string::npos)
            throw;
        throw Failure(f.number(),
                      f.description() +
                          "; een SQLite-bestand met \"=\" in zijn pad geeft u op als sqlite:PAD",
                      f.source());
    }
}
#endif

}  // namespace

std::string shownLocation(const std::string& location) {
    return maskedLocation(location);
}

OpenedDatabase openDatabase(const std::string& location, MissingFile missing, WriterWait wait) {
    if (isServerLocation(location)) {
        // A location comes from a command line or a settings file, where a password is seen by
        // anyone who looks; libpq reads it from PGPASSWORD or ~/.pgpass instead.
        if (spellsPassword(location)) {
            throw Failure(failures::kInvalidArgument,
                          "Een wachtwoord hoort niet in de databaselocatie: zet het in PGPASSWORD "
                          "of in ~/.pgpass",
                          "quandrel");
        }
#ifdef QUANDREL_HAVE_POSTGRES
        // Has to come after the password test, because the message of this Failure may quote the
        // location.
        refuseUnreadable(location);
        auto [workspace, database] = dbase::postgres::open(location);
        return {workspace, database};
#else
        throw Failure(failures::kInvalidArgument, "Deze versie is gebouwd zonder PostgreSQL",
                      "quandrel");
#endif
    }
    // The prefix only marks the kind: "sqlite:/data/a.db" and "/data/a.db" open the same file.
    const std::string path =
        location.starts_with("sqlite:") ? location.substr(std::string("sqlite:").size()) : location;
    dbase::sqlite::Options options;
    // For WriterWait::Engine the option is left alone, so the engine's default holds.
    if (wait == WriterWait::Batch)
        options.busyWait = std::chrono::seconds(30);
    if (missing == MissingFile::Refuse) {
        std::error_code ignored;
        // With an error code given, exists() does not throw but answers false, so a path that
        // cannot be examined is refused like a missing one.
        if (!std::filesystem::exists(path, ignored))
            throw Failure(kMissingDatabase, "De database " + path + " bestaat niet", "quandrel");
        // Not made even when the file goes away between the test and the open.
        options.createMissing = false;
    }
    auto [workspace, database] = dbase::sqlite::open(path, options);
    return {workspace, database};
}

std::vector<std::string> ensureHeadTables(const OpenedDatabase& opened) {
    std::vector<std::string> made;
    // One transaction spans the tests and the changes, so a failure halfway leaves no part of the
    // set behind.
    opened.workspace->BeginTrans();
    try {
        if (!tableExists(*opened.database, "Main")) {
            makeTable(*opened.database, "Main", {kId, kElemType});
            made.push_back("Main");
        }
        for (const char* head : {"CONTRACT", "PAKKET"}) {
            if (!tableExists(*opened.database, head)) {
                makeTable(*opened.database, head, {kId, kIdOwner, kElemType, kElemTypeOwner});
                made.push_back(head);
            }
        }
        // Runs whether or not a head table was missing, and what it makes is not named in the
        // answer.
        opened.database->PrepareStoredFiles();
        // The commit lies inside the try, so a failing commit is rolled back as well before the
        // exception goes on.
        opened.workspace->CommitTrans(0);
    } catch (...) {
        opened.workspace->Rollback();
        throw;
    }
    return made;
}

std::vector<std::string> missingHeadTables(const OpenedDatabase& opened) {
    std::vector<std::string> missing;
    for (const char* head : {"Main", "CONTRACT", "PAKKET"}) {
        // FindTableDef answers null for an unknown name, so no exception has to be caught here as
        // in tableExists.
        if (!opened.database->FindTableDef(head))
            missing.push_back(head);
    }
    return missing;
}

}  // namespace quandrel::apps
