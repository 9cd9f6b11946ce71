// The engine's own catalog in the database file: what SQLite's schema does not hold (field
// attributes, sizes, validation text, defaults, ordinal positions; relations and their field
// pairs), a version counter that every catalog change raises, and the journal.
//
// The catalog tables are named "MSys..."; those names, and SQLite's own "sqlite_...", are
// reserved: no table of the component may be named so (without regard to case), so element
// names can never reach them. The tables are made on the first change, within the transaction
// of that change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/definitions.h"
#include "dbase/sqlite/connection.h"

namespace quandrel::dbase::sqlite {

// True for the names of the engine's catalog and of SQLite's own tables.
bool isReservedTableName(std::string_view name);

struct TableRecord {
    std::string name;
    std::vector<FieldProperties> fields;  // in column order
};

// What a catalog in memory was read from: when either number changed, so did the schema.
struct CatalogVersions {
    int64_t schema = 0;   // SQLite's schema version (every table or column change)
    int64_t catalog = 0;  // the catalog's own counter (also relations, which are rows only)
    friend bool operator==(const CatalogVersions&, const CatalogVersions&) = default;
};

class CatalogStore {
  public:
    explicit CatalogStore(std::shared_ptr<Connection> connection);

    // Reading: the names of the component's tables; one table with its fields (SQLite's
    // columns, with the catalog's settings where it has them), nullopt when there is none; the
    // relations in the order they were made. A table is read on its own, by its key, so that
    // what a database with many tables costs grows with the tables used, not with all of them.
    bool tablesExist();
    std::vector<std::string> readTableNames();
    std::optional<TableRecord> readTable(const std::string& name);
    std::vector<RelationRecord> readRelations();
    CatalogVersions readVersions();

    // Writing, within the caller's write transaction. Every change raises the counter.
    void createTables();
    void recordNewTable(const TableRecord& table);
    void recordField(std::string_view table, const FieldProperties& field);
    void recordRelation(const RelationRecord& relation);
    void raiseVersion();

    std::optional<std::string> journalEntry(const std::string& key);
    void writeJournalEntry(const std::string& key, const std::string& value);
    void removeJournalEntry(const std::string& key);

    // Forgets the prepared statements (before the catalog tables may have gone).
    void forgetStatements();
    // Forgets the statements and lets go of the connection.
    void close();

  private:
    Statement& cached(std::optional<Statement>& slot, const char* sql);

    std::shared_ptr<Connection> connection_;
    std::optional<Statement> tablesExist_;
    std::optional<Statement> schemaVersion_;
    std::optional<Statement> catalogVersion_;
    std::optional<Statement> raiseVersion_;
    std::optional<Statement> insertField_;
    std::optional<Statement> forgetFields_;
    std::optional<Statement> columns_;  // reads SQLite's schema only, kept across the catalog
    std::optional<Statement> fieldsOf_;
    std::optional<Statement> journalRead_;
    std::optional<Statement> journalWrite_;
    std::optional<Statement> journalRemove_;
};

}  // namespace quandrel::dbase::sqlite
