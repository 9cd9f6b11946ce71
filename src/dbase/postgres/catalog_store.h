// The engine's own catalog in the database: what PostgreSQL's catalog does not hold (field
// attributes, sizes, validation text, defaults, ordinal positions; relations and their field
// pairs; the last number of each auto-increment field), a version counter that every catalog
// change raises, and the journal.
//
// The catalog tables are named "MSys..." in the schema the component works in; those names,
// and "sqlite_...", are reserved as with the SQLite engine: no table of the component may be
// named so (without regard to case), so element names can never reach them. The tables are
// made on the first change, within the transaction of that change.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/definitions.h"
#include "dbase/postgres/connection.h"

namespace quandrel::dbase::postgres {

// True for the names of the engine's catalog and the other engine's own tables.
bool isReservedTableName(std::string_view name);

// The catalog table that counts the numbers of auto-increment fields.
inline constexpr std::string_view kCounterTable = "MSysCatalog";
// The key of a table's counter in it.
std::string counterKey(std::string_view table);

struct TableRecord {
    std::string name;
    std::vector<FieldProperties> fields;  // in column order
    // The auto-increment field is numbered by the catalog's counter (a table of the component),
    // else by its own default (a table made elsewhere).
    bool countedKey = false;
    bool identityAlways = false;  // its key is GENERATED ALWAYS
};

// What a catalog in memory was read from: when either changed, so did the schema.
struct CatalogVersions {
    std::string schema;   // a digest of the schema's tables and columns
    int64_t catalog = 0;  // the catalog's own counter (also relations, which are rows only)
    friend bool operator==(const CatalogVersions&, const CatalogVersions&) = default;
};

class CatalogStore {
  public:
    CatalogStore(Connection& connection, std::string schema);

    const std::string& schema() const { return schema_; }

    // Reading: every table of the component with its fields (the server's columns, with the
    // catalog's settings where it has them), the relations in the order they were made.
    bool tablesExist();
    std::vector<TableRecord> readTables(bool catalogTablesExist);
    std::vector<RelationRecord> readRelations(bool catalogTablesExist);
    // The versions, reading the catalog's counter only when `catalogTablesExist`.
    CatalogVersions readVersions(bool catalogTablesExist);

    // Writing, within the caller's write transaction. Every change raises the counter.
    void createTables();
    void recordNewTable(const TableRecord& table);
    void recordField(std::string_view table, const FieldProperties& field);
    void recordRelation(const RelationRecord& relation);
    void raiseVersion();

    std::optional<std::string> journalEntry(const std::string& key);
    void writeJournalEntry(const std::string& key, const std::string& value);
    void removeJournalEntry(const std::string& key);

  private:
    std::string table(std::string_view name) const;

    Connection& connection_;
    std::string schema_;
};

}  // namespace quandrel::dbase::postgres
