/*
 * Stores and reads the catalog inside the SQLite file it describes. Reading a table merges two
 * sources: SQLite's own schema decides which columns exist and in what order, and MSysFields
 * supplies the recorded settings, with the declared type as the fallback for a column that has no
 * record. Statements in frequent use sit in optional slots, prepared on first use and reset after
 * reading. Methods that read fields, relations or the version first check that the catalog exists,
 * since a file made elsewhere may have none. No method begins or commits a transaction or raises
 * the version by itself, so a caller that needs several writes to stand together must arrange
 * both.
 */
#include "dbase/sqlite/catalog_store.h"

#include <map>

#include "common/text.h"
#include "dbase/engine.h"
#include "dbase/names.h"
#include "dbase/stored_files_sql.h"

namespace quandrel::dbase::sqlite {
namespace {

constexpr const char* kSource = source::kDatabase;

// Running this on an existing catalog changes nothing in it: tables are made only when missing,
// and the version row is inserted only when there is none. The later UPDATE that raises the
// version relies on that row being there.
constexpr const char* kCreateTables = R"sql(
CREATE TABLE IF NOT EXISTS "MSysCatalog" (
  key TEXT PRIMARY KEY,
  value INTEGER NOT NULL) STRICT;
INSERT OR IGNORE INTO "MSysCatalog" (key, value) VALUES ('version', 0);
CREATE TABLE IF NOT EXISTS "MSysFields" (
  table_name TEXT NOT NULL COLLATE NOCASE,
  field_name TEXT NOT NULL COLLATE NOCASE,
  type INTEGER NOT NULL,
  size INTEGER NOT NULL,
  attributes INTEGER NOT NULL,
  validation_rule TEXT NOT NULL,
  validation_text TEXT NOT NULL,
  allow_zero_length INTEGER NOT NULL,
  default_value ANY,
  ordinal_position INTEGER NOT NULL,
  required INTEGER NOT NULL,
  PRIMARY KEY (table_name, field_name)) STRICT;
CREATE TABLE IF NOT EXISTS "MSysRelations" (
  name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE,
  table_name TEXT NOT NULL,
  foreign_table TEXT NOT NULL,
  attributes INTEGER NOT NULL) STRICT;
CREATE TABLE IF NOT EXISTS "MSysRelationFields" (
  relation TEXT NOT NULL COLLATE NOCASE,
  position INTEGER NOT NULL,
  field_name TEXT NOT NULL,
  foreign_name TEXT NOT NULL,
  PRIMARY KEY (relation, position)) STRICT;
CREATE TABLE IF NOT EXISTS "MSysJournal" (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL) STRICT;
)sql";

// Kept for good, one row per stored file; made with the others, or later in an older catalog.
constexpr const char* kCreateStoredFiles = R"sql(
CREATE TABLE IF NOT EXISTS "MSysStoredFiles" (
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  fingerprint TEXT NOT NULL,
  size INTEGER NOT NULL,
  machine TEXT NOT NULL,
  started TEXT NOT NULL,
  ended TEXT NOT NULL,
  rows_per_table TEXT NOT NULL,
  main_id INTEGER,
  main_ids TEXT NOT NULL,
  schema_made TEXT NOT NULL,
  outcome TEXT NOT NULL) STRICT;
CREATE INDEX IF NOT EXISTS "MSysStoredFilesEnded" ON "MSysStoredFiles" (ended);
CREATE INDEX IF NOT EXISTS "MSysStoredFilesMachine" ON "MSysStoredFiles" (machine, id);
)sql";

// A column made outside the component: its type as SQLite's type affinity reads the declared
// type; no size, and zero-length text allowed, since nothing says otherwise.
FieldProperties foreignColumn(std::string name, const std::string& declaredType, bool notNull,
                              bool rowidKey) {
    // Uppercased because the words searched for are in capitals and a declared type may be written
    // in any case.
    const std::string type = toUpperAscii(declaredType);
    auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
    FieldProperties field;
    field.name = std::move(name);
    field.required = notNull;
    field.allowZeroLength = true;
    // The order of the tests decides: INT anywhere in the type wins, then the text words rule out
    // a floating type. So INTEGER becomes kLong of size 4, DOUBLE becomes kDouble of size 8, and
    // VARCHAR(40) becomes kMemo, its 40 ignored.
    if (has("INT")) {
        field.type = field_type::kLong;
        field.size = 4;
        // The caller sets rowidKey only for a type that equals INTEGER, so testing it in this
        // branch alone is enough.
        if (rowidKey)
            field.attributes = field_attribute::kAutoIncrement | field_attribute::kFixedField;
    } else if (!has("CHAR") && !has("CLOB") && !has("TEXT") &&
               (has("REAL") || has("FLOA") || has("DOUB"))) {
        field.type = field_type::kDouble;
        field.size = 8;
    } else {
        field.type = field_type::kMemo;
    }
    return field;
}

// The catalog in the file. A table is read on its own, by its key, so that what a database with
// many tables costs grows with the tables used, not with all of them: the names come alone.
class FileCatalog final : public dbase::CatalogStore {
  public:
    explicit FileCatalog(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}

    void forgetStatements() override {
        for (auto* slot :
             {&catalogVersion_, &raiseVersion_, &insertField_, &forgetFields_, &fieldsOf_,
              &journalRead_, &journalWrite_, &journalRemove_, &storedFileWrite_}) {
            slot->reset();
        }
    }

    // MSysCatalog stands for the tables made along with it. MSysStoredFiles has a check of its
    // own, because an older catalog can be without it.
    bool tablesExist() override {
        Statement& query =
            cached(tablesExist_,
                   "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'MSysCatalog'");
        const bool exist = query.step(kSource);
        query.reset();
        return exist;
    }

    // The flag is ignored. Reserved names are left out, and the empty optional marks a table whose
    // fields have not been read; readTable fetches those one table at a time.
    std::vector<TableEntry> readTables(bool) override {
        std::vector<TableEntry> names;
        Statement query =
            connection_->prepare("SELECT name FROM sqlite_schema WHERE type = 'table'", kSource);
        while (query.step(kSource)) {
            std::string name = query.columnText(0);
            if (!isReservedTableName(name))
                names.push_back({std::move(name), std::nullopt});
        }
        return names;
    }

    std::optional<TableRecord> readTable(const std::string& name) override {
        // A reserved name gives the same answer as a table that does not exist, in line with
        // readTables, which does not list it.
        if (isReservedTableName(name))
            return std::nullopt;
        struct Column {
            std::string name, type;
            bool notNull;
            int64_t pk;
        };
        std::vector<Column> found;
        int keyColumns = 0;
        // The rows come in the table's column order, which becomes the order of the fields in the
        // record. Generated and hidden columns are filtered out.
        Statement& columns = cached(
            columns_,
            "SELECT name, type, \"notnull\", pk FROM pragma_table_xinfo(?1) WHERE hidden = 0");
        columns.bindText(1, name);
        while (columns.step(kSource, name)) {
            found.push_back({columns.columnText(0), columns.columnText(1),
                             columns.columnInt64(2) != 0, columns.columnInt64(3)});
            // Counts the columns that take part in the primary key. The test for a rowid key needs
            // the total, so the fields are built only after this loop has ended.
            keyColumns += found.back().pk > 0 ? 1 : 0;
        }
        columns.reset();
        if (found.empty())
            return std::nullopt;  // no such table: every table has a column

        std::map<std::string, FieldProperties> settings;
        // Without a catalog the query on MSysFields could not even be prepared. The settings then
        // stay empty, and each column is described from its declared type.
        if (tablesExist()) {
            Statement& query = cached(
                fieldsOf_,
                "SELECT field_name, type, size, attributes, validation_rule, validation_text, "
                "allow_zero_length, default_value, ordinal_position, required "
                "FROM \"MSysFields\" WHERE table_name = ?1");
            query.bindText(1, name);
            while (query.step(kSource, name)) {
                FieldProperties field;
                field.name = query.columnText(0);
                // SQLite returns 64-bit integers; the casts bring them back to the narrower types
                // that recordField took them from.
                field.type = static_cast<int16_t>(query.columnInt64(1));
                field.size = static_cast<int32_t>(query.columnInt64(2));
                field.attributes = static_cast<int32_t>(query.columnInt64(3));
                field.validationRule = query.columnText(4);
                field.validationText = query.columnText(5);
                field.allowZeroLength = query.columnInt64(6) != 0;
                // NULL in the column means that no default was recorded, and it becomes an empty
                // Variant.
                field.defaultValue = query.columnIsNull(7) ? Variant() : query.columnValue(7);
                field.ordinalPosition = static_cast<int16_t>(query.columnInt64(8));
                field.required = query.columnInt64(9) != 0;
                // std::move is only a cast here: the field is emptied inside emplace, after both
                // arguments are evaluated, so nameKey still reads the full name. Should two
                // records share a key, the first one read stays.
                settings.emplace(nameKey(field.name), std::move(field));
            }
            query.reset();
        }

        // Driven by the columns SQLite reports, so a record whose column is gone from the table is
        // passed over.
        TableRecord table{name, {}};
        for (auto& column : found) {
            auto setting = settings.find(nameKey(column.name));
            if (setting != settings.end()) {
                // The recorded settings win over the declared type, but the spelling of the name
                // is taken from SQLite's schema. A column recorded as amount and now declared as
                // Amount comes out as Amount with its recorded settings.
                table.fields.push_back(setting->second);
                table.fields.back().name = column.name;
            } else {
                // With PRIMARY KEY (a, b), a has pk 1 and b has pk 2, keyColumns is 2, and neither
                // is a rowid key. A lone id INTEGER PRIMARY KEY gives 1 and 1 and is marked as
                // auto increment.
                const bool rowidKey =
                    column.pk == 1 && keyColumns == 1 && equalsIgnoreCase(column.type, "INTEGER");
                table.fields.push_back(
                    foreignColumn(column.name, column.type, column.notNull, rowidKey));
            }
        }
        return table;
    }

    // Reads in two passes, first the relations in the order they were recorded, then all field
    // pairs, each handed to its owner by name. This takes two queries however many relations there
    // are.
    std::vector<RelationRecord> readRelations(bool) override {
        std::vector<RelationRecord> relations;
        if (!tablesExist())
            return relations;
        // Holds positions and not pointers, because the vector may move its elements as it grows.
        std::map<std::string, size_t> byName;
        Statement query = connection_->prepare(
            "SELECT name, table_name, foreign_table, attributes FROM \"MSysRelations\" "
            "ORDER BY rowid",
            kSource);
        while (query.step(kSource)) {
            RelationRecord relation{query.columnText(0),
                                    query.columnText(1),
                                    query.columnText(2),
                                    static_cast<int32_t>(query.columnInt64(3)),
                                    {}};
            // Must come before the push_back: size() is then the position the relation is about to
            // take, 0 for the first, and the name has not been moved away yet.
            byName.emplace(nameKey(relation.name), relations.size());
            relations.push_back(std::move(relation));
        }
        // Sorting by position puts the pairs back in the order in which recordRelation numbered
        // them, which matters for a relation over several fields.
        Statement pairs = connection_->prepare(
            "SELECT relation, field_name, foreign_name FROM \"MSysRelationFields\" "
            "ORDER BY relation, position",
            kSource);
        while (pairs.step(kSource)) {
            auto owner = byName.find(nameKey(pairs.columnText(0)));
            // A pair whose relation has no row in MSysRelations is skipped.
            if (owner != byName.end())
                relations[owner->second].fields.emplace_back(pairs.columnText(1),
                                                             pairs.columnText(2));
        }
        return relations;
    }

    // Joins two counters: SQLite's own, which changes with the schema, and the catalog's, which
    // raiseVersion moves. The flag is ignored, and without a catalog the second keeps its initial
    // value.
    CatalogVersions readVersions(bool) override {
        CatalogVersions versions;
        Statement& schema = cached(schemaVersion_, "PRAGMA schema_version");
        if (schema.step(kSource))
            versions.schema = std::to_string(schema.columnInt64(0));
        schema.reset();
        if (tablesExist()) {
            Statement& catalog =
                cached(catalogVersion_, "SELECT value FROM \"MSysCatalog\" WHERE key = 'version'");
            if (catalog.step(kSource))
                versions.catalog = catalog.columnInt64(0);
            catalog.reset();
        }
        return versions;
    }

    void createTables() override {
        connection_->exec(kCreateTables, kSource);
        createStoredFiles();
    }

    // Asked apart from tablesExist: when this is false in an existing catalog, createStoredFiles
    // can add the one table without touching the others.
    bool storedFilesExist() override {
        Statement& query =
            cached(storedFilesExist_,
                   "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'MSysStoredFiles'");
        const bool exist = query.step(kSource);
        query.reset();
        return exist;
    }

    void createStoredFiles() override { connection_->exec(kCreateStoredFiles, kSource); }

    void writeStoredFile(const StoredFile& file) override {
        // The placeholders follow the order of kStoredFileColumns, and storedFiles below reads its
        // columns in the same order; a change to that list must be carried through in both. The
        // row's id is not bound, so SQLite assigns it.
        Statement& insert =
            cached(storedFileWrite_, "INSERT INTO \"MSysStoredFiles\" (" +
                                         std::string(kStoredFileColumns) +
                                         ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        insert.bindText(1, file.name);
        insert.bindText(2, file.fingerprint);
        insert.bindInt64(3, file.size);
        insert.bindText(4, file.machine);
        insert.bindText(5, file.started);
        insert.bindText(6, file.ended);
        insert.bindText(7, file.rows);
        // NULL has to be bound explicitly. SQLite keeps bindings when a statement is reset, so a
        // skipped bind could store the main id of the file written before.
        file.mainId ? insert.bindInt64(8, *file.mainId) : insert.bindNull(8);
        insert.bindText(9, file.mainIds);
        insert.bindText(10, file.schemaMade);
        insert.bindText(11, file.outcome);
        insert.run(kSource);
    }

    std::vector<StoredFile> storedFiles(StoredFilesQuery which,
                                        const std::string& endedSince) override {
        Statement query =
            connection_->prepare(storedFilesSelect(which, "\"MSysStoredFiles\"", "?1"), kSource);
        // Only this kind of query takes a value for ?1.
        if (which == StoredFilesQuery::EndedSince)
            query.bindText(1, endedSince);
        std::vector<StoredFile> files;
        while (query.step(kSource)) {
            // The reference holds until the next emplace_back, which may move the elements, so it
            // is taken anew for each row.
            StoredFile& file = files.emplace_back();
            file.name = query.columnText(0);
            file.fingerprint = query.columnText(1);
            file.size = query.columnInt64(2);
            file.machine = query.columnText(3);
            file.started = query.columnText(4);
            file.ended = query.columnText(5);
            file.rows = query.columnText(6);
            if (!query.columnIsNull(7))
                file.mainId = query.columnInt64(7);
            file.mainIds = query.columnText(8);
            file.schemaMade = query.columnText(9);
            file.outcome = query.columnText(10);
        }
        return files;
    }

    // Clears the records left under this name before writing the new ones. Otherwise a former
    // table's record for, say, Note would remain, and a Note column added later without a record
    // of its own would take on those old settings.
    void recordNewTable(const TableRecord& table) override {
        Statement& forget = cached(
            forgetFields_, "DELETE FROM \"MSysFields\" WHERE table_name = ?1 COLLATE NOCASE");
        forget.bindText(1, table.name);
        forget.run(kSource, table.name);
        for (const auto& field : table.fields)
            recordField(table.name, field);
    }

    // Replaces the whole row, so the field must be complete and not just the changed part. The key
    // ignores ASCII case: recording NAME over Name leaves one row, spelled NAME.
    void recordField(std::string_view table, const FieldProperties& field) override {
        Statement& insert = cached(
            insertField_,
            "INSERT OR REPLACE INTO \"MSysFields\" (table_name, field_name, type, size, "
            "attributes, validation_rule, validation_text, allow_zero_length, default_value, "
            "ordinal_position, required) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        insert.bindText(1, table);
        insert.bindText(2, field.name);
        insert.bindInt64(3, field.type);
        insert.bindInt64(4, field.size);
        insert.bindInt64(5, field.attributes);
        insert.bindText(6, field.validationRule);
        insert.bindText(7, field.validationText);
        insert.bindInt64(8, field.allowZeroLength ? 1 : 0);
        // The column is of type ANY in a STRICT table, so the value is stored as bound: the number
        // 5 and the text 5 stay different.
        insert.bindValue(9, field.defaultValue);
        insert.bindInt64(10, field.ordinalPosition);
        insert.bindInt64(11, field.required ? 1 : 0);
        insert.run(kSource, table);
    }

    // A plain INSERT, unlike recordField: a name that is already taken, in whatever ASCII case,
    // meets the primary key and is not overwritten.
    void recordRelation(const RelationRecord& relation) override {
        Statement insert = connection_->prepare(
            "INSERT INTO \"MSysRelations\" (name, table_name, foreign_table, attributes) "
            "VALUES (?1, ?2, ?3, ?4)",
            kSource);
        insert.bindText(1, relation.name);
        insert.bindText(2, relation.table);
        insert.bindText(3, relation.foreignTable);
        insert.bindInt64(4, relation.attributes);
        insert.run(source::kRelation, relation.name);
        // Prepared once and run for each pair. Positions count from 0, so a relation over two
        // fields gets rows 0 and 1.
        Statement pair = connection_->prepare(
            "INSERT INTO \"MSysRelationFields\" (relation, position, field_name, foreign_name) "
            "VALUES (?1, ?2, ?3, ?4)",
            kSource);
        for (size_t position = 0; position < relation.fields.size(); ++position) {
            pair.bindText(1, relation.name);
            pair.bindInt64(2, static_cast<int64_t>(position));
            pair.bindText(3, relation.fields[position].first);
            pair.bindText(4, relation.fields[position].second);
            pair.run(source::kRelation, relation.name);
        }
    }

    // Adds one inside the UPDATE, 7 becoming 8, so the value need not be read first. Without the
    // version row it changes nothing, which is why createTables must have run.
    void raiseVersion() override {
        cached(raiseVersion_, "UPDATE \"MSysCatalog\" SET value = value + 1 WHERE key = 'version'")
            .run(kSource);
    }

    // An empty optional means there is no such key, whereas an entry with empty text returns an
    // empty string. Keys are compared with regard to case.
    std::optional<std::string> journalEntry(const std::string& key) override {
        Statement& read = cached(journalRead_, "SELECT value FROM \"MSysJournal\" WHERE key = ?1");
        read.bindText(1, key);
        std::optional<std::string> value;
        if (read.step(kSource))
            value = read.columnText(0);
        read.reset();
        return value;
    }

    // Writes a new entry or replaces the value of an existing one, so a key has at most one value.
    void writeJournalEntry(const std::string& key, const std::string& value) override {
        Statement& write = cached(
            journalWrite_, "INSERT OR REPLACE INTO \"MSysJournal\" (key, value) VALUES (?1, ?2)");
        write.bindText(1, key);
        write.bindText(2, value);
        write.run(kSource);
    }

    // Removing a key that is not there deletes nothing and is no error in SQLite.
    void removeJournalEntry(const std::string& key) override {
        Statement& remove = cached(journalRemove_, "DELETE FROM \"MSysJournal\" WHERE key = ?1");
        remove.bindText(1, key);
        remove.run(kSource);
    }

    std::vector<std::pair<std::string, std::string>> journalEntries(
        const std::string& prefix) override {
        std::vector<std::pair<std::string, std::string>> entries;
        // Compares the start of the key as plain text, where LIKE would ignore ASCII case and read
        // % and _ as wildcards: the prefix a_ finds a_1 but not ab1. The function call on the key
        // means that every journal row is looked at.
        Statement& read = cached(journalPrefix_,
                                 "SELECT key, value FROM \"MSysJournal\" WHERE substr(key, 1, "
                                 "length(?1)) = ?1 ORDER BY key");
        read.bindText(1, prefix);
        while (read.step(kSource))
            entries.emplace_back(read.columnText(0), read.columnText(1));
        read.reset();
        return entries;
    }

  private:
    // Prepares late because a statement on an MSys table cannot be prepared before that table
    // exists. Once the slot is filled the SQL passed in is ignored, so each slot must belong to
    // one text. The reference is good until forgetStatements empties the slot.
    Statement& cached(std::optional<Statement>& slot, const std::string& sql) {
        if (!slot)
            slot = connection_->prepare(sql, kSource);
        return *slot;
    }

    // Stands first so that it is destroyed last, after the statements prepared on it.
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
    std::optional<Statement> journalPrefix_;
    std::optional<Statement> storedFilesExist_;
    std::optional<Statement> storedFileWrite_;
};

}  // namespace

std::unique_ptr<dbase::CatalogStore> makeCatalogStore(std::shared_ptr<Connection> connection) {
    return std::make_unique<FileCatalog>(std::move(connection));
}

}  // namespace quandrel::dbase::sqlite
