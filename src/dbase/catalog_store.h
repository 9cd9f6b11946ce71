// The engine's own catalog in the database, once for every engine: what an engine's schema does
// not hold of fields (attributes, sizes, validation text, defaults, ordinal positions) and
// relations (and their field pairs), a version counter that every catalog change raises, the
// counters of keys an engine counts itself, the journal and the stored files. Its tables are
// "MSys..." (MSysCatalog, MSysFields, MSysRelations, MSysRelationFields, MSysJournal,
// MSysStoredFiles), made on the first change, within the transaction of that change.
//
// It runs on the backend's catalog statements (backend.h's CatalogStatement), written in the
// engine's dialect (CatalogDialect), and asks the engine only the reading of its own schema
// (CatalogSchema): which tables and columns there are and the mark that moves when they change.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dbase/backend.h"

namespace quandrel::dbase {

struct StoredFile;

// The catalog table that counts the numbers of auto-increment fields an engine counts itself.
inline constexpr std::string_view kCounterTable = "MSysCatalog";
// The key of a table's counter in it.
std::string counterKey(std::string_view table);

class CatalogStore {
  public:
    // `backend` prepares the statements; `schema` reads the engine's schema. Both outlive it.
    CatalogStore(Backend& backend, CatalogDialect dialect, CatalogSchema& schema);

    // Reading; `catalogTablesExist` as tablesExist() answered within the same read.
    bool tablesExist() { return schema_.catalogTablesExist(); }
    std::vector<TableEntry> readTables(bool catalogTablesExist);
    std::optional<TableRecord> readTable(const std::string& name);
    std::vector<RelationRecord> readRelations(bool catalogTablesExist);
    CatalogVersions readVersions(bool catalogTablesExist);

    // Writing, within the caller's write transaction. Every change raises the counter.
    void createTables() { schema_.createTables(); }
    void recordNewTable(const TableRecord& table);
    void recordField(std::string_view table, const FieldProperties& field);
    void recordRelation(const RelationRecord& relation);
    void raiseVersion();

    // The journal, once tablesExist() answered true.
    std::optional<std::string> journalEntry(const std::string& key);
    void writeJournalEntry(const std::string& key, const std::string& value);
    void removeJournalEntry(const std::string& key);
    std::vector<std::pair<std::string, std::string>> journalEntries(const std::string& prefix);

    // The stored files (MSysStoredFiles, engine.h's StoredFile), once tablesExist() answered
    // true. createTables makes their table too; createStoredFiles makes it in a catalog of an
    // earlier version, within the caller's write transaction.
    bool storedFilesExist() { return schema_.storedFilesExist(); }
    void createStoredFiles() { schema_.createStoredFiles(); }
    void writeStoredFile(const StoredFile& file);
    // Which of them storedFiles answers.
    enum class StoredFilesQuery {
        EndedSince,      // ended at or after `endedSince`, oldest first
        LastPerMachine,  // each machine's last
        SchemaMade,      // those whose store made some of the schema, oldest first
    };
    std::vector<StoredFile> storedFiles(StoredFilesQuery which, const std::string& endedSince);

    // Before the catalog is read again: the statements kept may refer to tables gone.
    void forgetStatements();

    // For an engine that reads them along with the begin of a write transaction: the statements
    // that read the versions (the schema's mark, then the counter), bound, when the last read of
    // them found the catalog's tables (else none); and the one that reads the journal's entry
    // `key`, bound. What they answer there is what readVersions and journalEntry then answer.
    std::vector<CatalogStatement*> versionsRead();
    CatalogStatement& journalRead(const std::string& key);

  private:
    // The statement kept in `slot`, reset for its next run; prepared when it is not, of the SQL
    // `sql()` makes (only then).
    template <typename MakeSql>
    CatalogStatement& statement(std::unique_ptr<CatalogStatement>& slot, MakeSql&& sql,
                                StatementUse use = StatementUse::Seldom,
                                const char* origin = source::kDatabase);
    // The schema's mark alone, and with the catalog's counter as the columns of one row.
    CatalogStatement& markRead();
    CatalogStatement& versionsTogether();
    std::string table(std::string_view name) const;
    std::string parameter(int number) const;
    std::string parameters(int count) const;
    // An insert of `columns` that replaces the row with the same first `keys` columns.
    std::string upsert(std::string_view table, const std::vector<std::string_view>& columns,
                       size_t keys) const;
    // The fields the catalog knows, by the key of table and field; those of `table` alone, or
    // of every table.
    std::map<std::string, FieldProperties> fieldSettings(const std::string* table);
    TableRecord record(const SchemaTable& table,
                       const std::map<std::string, FieldProperties>& settings) const;
    // Binds the name (or its key) that finds `name` in a keyed column.
    void bindKey(CatalogStatement& statement, int index, std::string_view name) const;

    Backend& backend_;
    const CatalogDialect dialect_;
    CatalogSchema& schema_;
    bool lastWithTables_ = false;  // the form of the last read of the versions

    std::unique_ptr<CatalogStatement> mark_, versions_, fieldsOf_, allFields_, relations_,
        relationFields_, forgetFields_, forgetCounter_, insertField_, insertRelation_, insertPair_,
        raiseVersion_, journalRead_, journalWrite_, journalRemove_, journalPrefix_,
        storedFileWrite_, storedFiles_[3];
};

}  // namespace quandrel::dbase
