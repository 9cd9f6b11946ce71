/*
 * Keeps the catalog of one schema over one connection: tables and their fields, relations,
 * versions, the journal and the stored files. Tables are read by joining two sources in memory,
 * the columns the server has and the settings recorded for them in MSysFields. The versions and
 * one journal entry can be read ahead with a transaction's begin; the note methods keep those
 * results and the next matching read uses them up. The text for reading the versions ahead is
 * available only after readVersions has run with the catalog's tables present. Journal and stored
 * file writes are queued inside a transaction, while the other writes run at once.
 */
#include "dbase/postgres/catalog_store.h"

#include <cstdlib>
#include <map>

#include "common/text.h"
#include "dbase/engine.h"
#include "dbase/names.h"
#include "dbase/postgres/ddl.h"
#include "dbase/stored_files_sql.h"

namespace quandrel::dbase::postgres {
namespace {

constexpr const char* kSource = source::kDatabase;

// Can be run again on a schema that has some or all of the tables: nothing existing is replaced,
// and a version already counted up is not put back to 0. The identity column of MSysRelations
// records the order in which relations were made, which readRelations sorts by. default_value may
// be null because a field without a default differs from one whose default is an empty text.
constexpr const char* kCreateTables = R"sql(
CREATE TABLE IF NOT EXISTS @."MSysCatalog" (
  key text PRIMARY KEY,
  value bigint NOT NULL);
INSERT INTO @."MSysCatalog" (key, value) VALUES ('version', 0) ON CONFLICT DO NOTHING;
CREATE TABLE IF NOT EXISTS @."MSysFields" (
  table_key text NOT NULL,
  field_key text NOT NULL,
  table_name text NOT NULL,
  field_name text NOT NULL,
  type integer NOT NULL,
  size integer NOT NULL,
  attributes integer NOT NULL,
  validation_rule text NOT NULL,
  validation_text text NOT NULL,
  allow_zero_length boolean NOT NULL,
  default_value text,
  ordinal_position integer NOT NULL,
  required boolean NOT NULL,
  PRIMARY KEY (table_key, field_key));
CREATE TABLE IF NOT EXISTS @."MSysRelations" (
  name_key text PRIMARY KEY,
  name text NOT NULL,
  table_name text NOT NULL,
  foreign_table text NOT NULL,
  attributes integer NOT NULL,
  made bigint GENERATED ALWAYS AS IDENTITY);
CREATE TABLE IF NOT EXISTS @."MSysRelationFields" (
  relation_key text NOT NULL,
  position integer NOT NULL,
  field_name text NOT NULL,
  foreign_name text NOT NULL,
  PRIMARY KEY (relation_key, position));
CREATE TABLE IF NOT EXISTS @."MSysJournal" (
  key text PRIMARY KEY,
  value text NOT NULL);
)sql";

// Kept for good, one row per stored file; made with the others, or later in an older catalog.
constexpr const char* kCreateStoredFiles = R"sql(
CREATE TABLE IF NOT EXISTS @."MSysStoredFiles" (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  name text NOT NULL,
  fingerprint text NOT NULL,
  size bigint NOT NULL,
  machine text NOT NULL,
  started text NOT NULL,
  ended text NOT NULL,
  rows_per_table text NOT NULL,
  main_id bigint,
  main_ids text NOT NULL,
  schema_made text NOT NULL,
  outcome text NOT NULL);
CREATE INDEX IF NOT EXISTS "MSysStoredFilesEnded" ON @."MSysStoredFiles" (ended);
CREATE INDEX IF NOT EXISTS "MSysStoredFilesMachine" ON @."MSysStoredFiles" (machine, id);
)sql";

// Every column of every table of the schema, in column order.
constexpr const char* kColumns = R"sql(
SELECT c.relname, a.attname, a.atttypid::int4, a.attnotnull, a.attidentity::text,
       coalesce(pg_catalog.pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%', false)
FROM pg_catalog.pg_class c
JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
JOIN pg_catalog.pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped
LEFT JOIN pg_catalog.pg_attrdef d ON d.adrelid = c.oid AND d.adnum = a.attnum
WHERE n.nspname = $1 AND c.relkind IN ('r', 'p')
ORDER BY c.relname, a.attnum
)sql";

// The mark of the schema's tables in the server's catalog, for changes made by other programs
// (the engine's own raise the catalog's counter): their number and the sum of the transaction
// numbers that last wrote their rows of pg_class. A table made, dropped or renamed, a column
// added, a type changed or a table rewritten moves it; a change of a column alone (renamed,
// dropped, NOT NULL, default) does not, and is seen with the next one that does, or the next
// open. One row, from one row per table rather than per column, and no text built.
constexpr const char* kSchemaMark = R"sql(
SELECT count(*)::text || '/' || coalesce(sum(c.xmin::text::bigint), 0)::text
FROM pg_catalog.pg_class c
JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace
WHERE n.nspname = $1 AND c.relkind IN ('r', 'p')
)sql";

// The server's numbers for its built-in types are the same in every database, so a column's
// atttypid can be compared with them without a lookup.
constexpr Oid kInt2 = 21, kInt4 = 23, kInt8 = 20;
constexpr Oid kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

// A column made outside the component: its type as the server has it; no size, and
// zero-length text allowed, since nothing says otherwise.
FieldProperties foreignColumn(std::string name, Oid type, bool notNull, bool numbered) {
    FieldProperties field;
    field.name = std::move(name);
    // The server fills a numbered column itself, so a writer need not give a value even though the
    // column is NOT NULL: a serial column has notNull and numbered both true and comes out as not
    // required.
    field.required = notNull && !numbered;
    field.allowZeroLength = true;
    // Only integer columns can be marked as auto increment; for the other types a numbered column
    // loses its required flag and nothing more.
    if (type == kInt2 || type == kInt4 || type == kInt8) {
        field.type = field_type::kLong;
        field.size = 4;
        if (numbered)
            field.attributes = field_attribute::kAutoIncrement | field_attribute::kFixedField;
    } else if (type == kFloat4 || type == kFloat8 || type == kNumeric) {
        field.type = field_type::kDouble;
        field.size = 8;
    } else {
        // Everything else, such as text, dates and booleans, is taken as memo, and its size stays
        // as FieldProperties sets it.
        field.type = field_type::kMemo;
    }
    return field;
}

// Defaults are kept as text whatever the field's type, so the type read from the same row decides
// how to turn them back: "12" becomes the integer 12 for a long, "2.5" the number 2.5 for a
// double. Text that does not start with a number gives 0. The caller handles a null default before
// coming here.
Variant storedDefault(int16_t type, const std::string& text) {
    switch (type) {
        case field_type::kLong:
            return Variant(static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)));
        case field_type::kDouble:
            return Variant(std::strtod(text.c_str(), nullptr));
        default:
            return Variant(text);
    }
}

std::string key(std::string_view table, std::string_view field) {
    // The zero character keeps the two names apart: without it, table "a" with field "bc" and
    // table "ab" with field "c" would share one key. The server's names cannot contain it.
    return nameKey(table) + '\0' + nameKey(field);
}

// The catalog in the schema: every table is read with its fields at once, in a few queries.
class ServerCatalog final : public ServerCatalogStore {
  public:
    ServerCatalog(Connection& connection, std::string schema)
        : connection_(connection), schema_(std::move(schema)) {}

    // MSysCatalog stands for the whole set that createTables makes. The question goes to pg_class
    // because selecting from a table that is not there would be an error, and an error inside a
    // transaction aborts it.
    bool tablesExist() override {
        return connection_
                   .run(
                       "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                       "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = 'MSysCatalog'",
                       Parameters().text(schema_), kSource)
                   .rows() > 0;
    }

    std::vector<TableEntry> readTables(bool catalogTablesExist) override {
        std::vector<TableEntry> entries;
        // The braces are evaluated from left to right, so the name is copied before the record is
        // moved from.
        for (auto& record : readRecords(catalogTablesExist))
            entries.push_back({record.name, std::move(record)});
        return entries;
    }

    std::optional<TableRecord> readTable(const std::string& name) override {
        // Reads the whole schema to find one table, so it costs as much as readTables. The record
        // returned carries the server's spelling of the name, not the caller's. When two tables
        // differ only in case, the first in the server's order is taken.
        for (auto& record : readRecords(tablesExist())) {
            if (equalsIgnoreCase(record.name, name))
                return std::move(record);
        }
        return std::nullopt;
    }

    std::vector<RelationRecord> readRelations(bool catalogTablesExist) override {
        std::vector<RelationRecord> relations;
        if (!catalogTablesExist)
            return relations;
        // From a relation's key to its place in the vector. Places are kept rather than pointers,
        // since the vector moves its elements as it grows.
        std::map<std::string, size_t> byKey;
        const Result rows =
            connection_.run("SELECT name_key, name, table_name, foreign_table, attributes FROM " +
                                table("MSysRelations") + " ORDER BY made",
                            kSource);
        for (int row = 0; row < rows.rows(); ++row) {
            byKey.emplace(rows.text(row, 0), relations.size());
            relations.push_back({rows.text(row, 1),
                                 rows.text(row, 2),
                                 rows.text(row, 3),
                                 static_cast<int32_t>(rows.integer(row, 4)),
                                 {}});
        }
        // The field pairs of all relations come in one query and are handed out by key; sorting by
        // position gives each relation its pairs in the order they were recorded.
        const Result pairs =
            connection_.run("SELECT relation_key, field_name, foreign_name FROM " +
                                table("MSysRelationFields") + " ORDER BY relation_key, position",
                            kSource);
        for (int row = 0; row < pairs.rows(); ++row) {
            auto owner = byKey.find(pairs.text(row, 0));
            // Pairs whose relation has no row of its own are passed over.
            if (owner != byKey.end())
                relations[owner->second].fields.emplace_back(pairs.text(row, 1),
                                                             pairs.text(row, 2));
        }
        return relations;
    }

    CatalogVersions readVersions(bool catalogTablesExist) override {
        CatalogVersions versions;
        // Remembered for versionsStatement, which may offer only the form that reads MSysCatalog
        // when that table was there at the last read.
        lastWithTables_ = catalogTablesExist;
        // Read at every write transaction's begin: prepared, so that the server plans it once.
        if (!catalogTablesExist) {
            // A noted row belongs to the form with the catalog's tables. It is dropped here so
            // that a later read does not take it for a current one.
            noted_.reset();
            versions.schema = connection_
                                  .runPrepared("quandrel_schema_mark", kSchemaMark,
                                               Parameters().text(schema_), kSource)
                                  .text(0, 0);
            return versions;
        }
        // The exchange empties noted_, so a noted row serves one read; a second read in the same
        // transaction goes to the server.
        const Result row = noted_ ? std::move(*std::exchange(noted_, std::nullopt))
                                  : connection_.runPrepared(kVersionsStatement, versionsSql(),
                                                            Parameters().text(schema_), kSource);
        versions.schema = row.text(0, 0);
        // The counter is null when MSysCatalog has no 'version' row, and counts as 0 then. A row
        // of "12/90210" and 7 gives that text as the schema's mark and 7 as the catalog's version.
        versions.catalog = row.isNull(0, 1) ? 0 : row.integer(0, 1);
        return versions;
    }

    // Gives the read of the versions as plain SQL that can travel with other text, or an empty
    // string when it cannot be offered. EXECUTE fails on a name the session has not prepared,
    // hence the check; readVersions is what prepares it.
    std::string versionsStatement() const override {
        if (!lastWithTables_ || !connection_.isPrepared(kVersionsStatement))
            return {};
        // The schema has to be written into the text as a literal. PQescapeLiteral adds the quotes
        // and doubles those inside: o'neil gives EXECUTE quandrel_versions('o''neil'). It returns
        // null on failure, and its memory is released with PQfreemem once copied.
        char* literal = PQescapeLiteral(connection_.handle(), schema_.c_str(), schema_.size());
        if (!literal)
            return {};
        const std::string sql = std::string("EXECUTE ") + kVersionsStatement + "(" + literal + ")";
        PQfreemem(literal);
        return sql;
    }

    // The row must have the two columns of versionsSql, in that order. Passing nothing clears a
    // row noted before.
    void noteVersions(std::optional<Result> row) override { noted_ = std::move(row); }

    void createTables() override {
        // The schema is placed in the text because an identifier cannot be a parameter, and the
        // server accepts several commands in one text only when there are no parameters.
        connection_.exec(inSchema(kCreateTables) + inSchema(kCreateStoredFiles), kSource);
    }

    // Asked apart from tablesExist, since a catalog can have MSysCatalog and still lack this
    // table.
    bool storedFilesExist() override {
        return connection_
                   .runPrepared("quandrel_stored_files_exist",
                                "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace "
                                "n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = "
                                "'MSysStoredFiles'",
                                Parameters().text(schema_), kSource)
                   .rows() > 0;
    }

    void createStoredFiles() override { connection_.exec(inSchema(kCreateStoredFiles), kSource); }

    void writeStoredFile(const StoredFile& file) override {
        Parameters values;
        // The values follow the order of kStoredFileColumns, $1 to $11, and storedFiles reads them
        // back by the same places counted from 0. A column added must be added in all of these.
        values.text(file.name).text(file.fingerprint).integer(file.size).text(file.machine);
        values.text(file.started).text(file.ended).text(file.rows);
        // A null has to be bound when there is no main id: leaving $8 out would shift the three
        // values after it.
        file.mainId ? values.integer(*file.mainId) : values.null();
        values.text(file.mainIds).text(file.schemaMade).text(file.outcome);
        const std::string sql = "INSERT INTO " + table("MSysStoredFiles") + " (" +
                                kStoredFileColumns +
                                ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)";
        // Within a transaction it goes to the server with the commit, as the journal's entry.
        if (connection_.inTransaction())
            connection_.queueRow("quandrel_stored_file_write", sql, std::move(values), kSource, {});
        else
            connection_.runPrepared("quandrel_stored_file_write", sql, values, kSource);
    }

    std::vector<StoredFile> storedFiles(StoredFilesQuery which,
                                        const std::string& endedSince) override {
        const std::string sql = storedFilesSelect(which, table("MSysStoredFiles"), "$1");
        // Only this query has a $1. The server refuses a value for which the statement has no
        // placeholder, so the others run without parameters and endedSince is ignored.
        const Result rows = which == StoredFilesQuery::EndedSince
                                ? connection_.run(sql, Parameters().text(endedSince), kSource)
                                : connection_.run(sql, kSource);
        std::vector<StoredFile> files;
        for (int row = 0; row < rows.rows(); ++row) {
            StoredFile& file = files.emplace_back();
            file.name = rows.text(row, 0);
            file.fingerprint = rows.text(row, 1);
            file.size = rows.integer(row, 2);
            file.machine = rows.text(row, 3);
            file.started = rows.text(row, 4);
            file.ended = rows.text(row, 5);
            file.rows = rows.text(row, 6);
            if (!rows.isNull(row, 7))
                file.mainId = rows.integer(row, 7);
            file.mainIds = rows.text(row, 8);
            file.schemaMade = rows.text(row, 9);
            file.outcome = rows.text(row, 10);
        }
        return files;
    }

    void recordNewTable(const TableRecord& record) override {
        // Settings left by an earlier table of this name must go first. readRecords matches them
        // by table and field name, so an old row would otherwise be applied to a column of the new
        // table that happens to have the same name.
        connection_.run("DELETE FROM " + table("MSysFields") + " WHERE table_key = $1",
                        Parameters().text(nameKey(record.name)), kSource, record.name);
        // A table made anew counts from 1, as one that never existed.
        connection_.run("DELETE FROM " + table("MSysCatalog") + " WHERE key = $1",
                        Parameters().text(counterKey(record.name)), kSource, record.name);
        for (const auto& field : record.fields)
            recordField(record.name, field);
    }

    // Writes one field's settings, replacing those already stored under the same table and field
    // keys. The thirteen values are in the order of the column list. Names are stored twice, as
    // keys for matching and as spelled, so an update can change the spelling while the key stays.
    void recordField(std::string_view tableName, const FieldProperties& field) override {
        Parameters parameters;
        parameters.text(nameKey(tableName))
            .text(nameKey(field.name))
            .text(tableName)
            .text(field.name)
            .integer(field.type)
            .integer(field.size)
            .integer(field.attributes)
            .text(field.validationRule)
            .text(field.validationText)
            .boolean(field.allowZeroLength)
            .value(field.defaultValue)
            .integer(field.ordinalPosition)
            .boolean(field.required);
        connection_.run(
            "INSERT INTO " + table("MSysFields") +
                " (table_key, field_key, table_name, field_name, type, size, attributes, "
                "validation_rule, validation_text, allow_zero_length, default_value, "
                "ordinal_position, required) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
                "$10, $11, $12, $13) ON CONFLICT (table_key, field_key) DO UPDATE SET "
                "table_name = EXCLUDED.table_name, field_name = EXCLUDED.field_name, "
                "type = EXCLUDED.type, size = EXCLUDED.size, attributes = "
                "EXCLUDED.attributes, validation_rule = EXCLUDED.validation_rule, "
                "validation_text = EXCLUDED.validation_text, allow_zero_length = "
                "EXCLUDED.allow_zero_length, default_value = EXCLUDED.default_value, "
                "ordinal_position = EXCLUDED.ordinal_position, required = "
                "EXCLUDED.required",
            parameters, kSource, tableName);
    }

    void recordRelation(const RelationRecord& relation) override {
        // A plain insert, unlike recordField: a second relation with the same name key is refused
        // by the primary key. The column "made" is left to the server, which numbers it.
        connection_.run(
            "INSERT INTO " + table("MSysRelations") +
                " (name_key, name, table_name, foreign_table, attributes) VALUES ($1, $2, "
                "$3, $4, $5)",
            Parameters()
                .text(nameKey(relation.name))
                .text(relation.name)
                .text(relation.table)
                .text(relation.foreignTable)
                .integer(relation.attributes),
            source::kRelation, relation.name);
        // Positions count from 0 and keep the order of the pairs, so a relation over two fields
        // writes rows 0 and 1. One without fields leaves just its row in MSysRelations.
        for (size_t position = 0; position < relation.fields.size(); ++position) {
            connection_.run(
                "INSERT INTO " + table("MSysRelationFields") +
                    " (relation_key, position, field_name, foreign_name) VALUES ($1, $2, "
                    "$3, $4)",
                Parameters()
                    .text(nameKey(relation.name))
                    .integer(static_cast<int64_t>(position))
                    .text(relation.fields[position].first)
                    .text(relation.fields[position].second),
                source::kRelation, relation.name);
        }
    }

    void raiseVersion() override {
        // The server adds to the value it holds, with no read here first. Under its default
        // isolation, two sessions raising 7 at the same time end at 9, the second waiting for the
        // first to commit. Nothing changes when the 'version' row is absent.
        connection_.run(
            "UPDATE " + table("MSysCatalog") + " SET value = value + 1 WHERE key = 'version'",
            kSource);
    }

    Connection::Attempt journalRead(const std::string& key) const override {
        // Uses the same SQL as journalEntry, so a result handed to noteJournalEntry has the column
        // expected there.
        return {journalReadSql(), Parameters().text(key)};
    }

    void noteJournalEntry(std::string key, std::optional<Result> rows) override {
        // No result means the entry was not read ahead, and journalEntry will ask the server. A
        // result with no rows is different: it is kept, and says that the entry does not exist.
        notedJournal_ =
            rows ? std::optional(std::pair(std::move(key), std::move(*rows))) : std::nullopt;
    }

    std::optional<std::string> journalEntry(const std::string& key) override {
        // A noted result is used for its own key and only once. A request for another key goes to
        // the server and leaves the noted one in place.
        const Result row = notedJournal_ && notedJournal_->first == key
                               ? std::exchange(notedJournal_, std::nullopt)->second
                               : connection_.runPrepared("quandrel_journal_read", journalReadSql(),
                                                         Parameters().text(key), kSource);
        if (row.rows() == 0)
            return std::nullopt;
        return row.text(0, 0);
    }

    // Within a transaction it goes to the server with the commit: nothing waits for its answer.
    void writeJournalEntry(const std::string& key, const std::string& value) override {
        // The key is unique, so a later write for it replaces the value instead of adding a row.
        const std::string sql = "INSERT INTO " + table("MSysJournal") +
                                " (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET "
                                "value = EXCLUDED.value";
        if (connection_.inTransaction()) {
            connection_.queueRow("quandrel_journal_write", sql, Parameters().text(key).text(value),
                                 kSource, {});
        } else {
            connection_.runPrepared("quandrel_journal_write", sql,
                                    Parameters().text(key).text(value), kSource);
        }
    }

    void removeJournalEntry(const std::string& key) override {
        connection_.run("DELETE FROM " + table("MSysJournal") + " WHERE key = $1",
                        Parameters().text(key), kSource);
    }

    std::vector<std::pair<std::string, std::string>> journalEntries(
        const std::string& prefix) override {
        std::vector<std::pair<std::string, std::string>> entries;
        // starts_with takes the prefix literally, where LIKE would treat % and _ as wildcards:
        // "load_" does not match "loadX". An empty prefix gives every entry.
        const Result rows = connection_.run("SELECT key, value FROM " + table("MSysJournal") +
                                                " WHERE starts_with(key, $1) ORDER BY key",
                                            Parameters().text(prefix), kSource);
        for (int row = 0; row < rows.rows(); ++row)
            entries.emplace_back(rows.text(row, 0), rows.text(row, 1));
        return entries;
    }

  private:
    // One name for the three places that must agree: the prepared run in readVersions, the
    // isPrepared check and the EXECUTE text.
    static constexpr const char* kVersionsStatement = "quandrel_versions";

    std::string versionsSql() const {
        // Both values come from one statement and so from one snapshot of the database. As
        // subqueries they always make a single row, with a null for the counter if its row is
        // absent. The $1 inside kSchemaMark remains the only parameter.
        return "SELECT (" + std::string(kSchemaMark) + "), (SELECT value FROM " +
               table("MSysCatalog") + " WHERE key = 'version')";
    }

    std::string journalReadSql() const {
        return "SELECT value FROM " + table("MSysJournal") + " WHERE key = $1";
    }

    // Builds the tables from what the server has, not from what was recorded. A column with
    // settings takes them, one without is described by foreignColumn, and settings whose column is
    // gone are ignored.
    std::vector<TableRecord> readRecords(bool catalogTablesExist) {
        std::map<std::string, FieldProperties> settings;
        if (catalogTablesExist) {
            const Result rows = connection_.run(
                "SELECT table_name, field_name, type, size, attributes, validation_rule, "
                "validation_text, allow_zero_length, default_value, ordinal_position, required "
                "FROM " +
                    table("MSysFields"),
                kSource);
            for (int row = 0; row < rows.rows(); ++row) {
                FieldProperties field;
                field.name = rows.text(row, 1);
                field.type = static_cast<int16_t>(rows.integer(row, 2));
                field.size = static_cast<int32_t>(rows.integer(row, 3));
                field.attributes = static_cast<int32_t>(rows.integer(row, 4));
                field.validationRule = rows.text(row, 5);
                field.validationText = rows.text(row, 6);
                field.allowZeroLength = rows.boolean(row, 7);
                // The type has been set above, as storedDefault needs it; a null leaves the field
                // without a default.
                if (!rows.isNull(row, 8))
                    field.defaultValue = storedDefault(field.type, rows.text(row, 8));
                field.ordinalPosition = static_cast<int16_t>(rows.integer(row, 9));
                field.required = rows.boolean(row, 10);
                // The key is a new string, complete before emplace moves the field into the map.
                settings.emplace(key(rows.text(row, 0), field.name), std::move(field));
            }
        }

        std::vector<TableRecord> tables;
        const Result columns = connection_.run(kColumns, Parameters().text(schema_), kSource);
        for (int row = 0; row < columns.rows(); ++row) {
            const std::string tableName = columns.text(row, 0);
            // The rows are sorted by table name, so a new name starts a new table and all columns
            // of one table are together. A table without columns has no row and does not appear.
            if (tables.empty() || tables.back().name != tableName)
                tables.push_back({tableName, {}, false, false});
            TableRecord& record = tables.back();
            const std::string column = columns.text(row, 1);
            // Empty for an ordinary column, "a" for GENERATED ALWAYS and "d" for GENERATED BY
            // DEFAULT.
            const std::string identity = columns.text(row, 4);
            auto setting = settings.find(key(tableName, column));
            if (setting != settings.end()) {
                record.fields.push_back(setting->second);
                // The server's spelling wins over the recorded one, since statements quote the
                // name and quoted names are case-sensitive.
                record.fields.back().name = column;
                // Tables of earlier versions count their keys in the catalog.
                if (setting->second.autoIncrement() && identity.empty())
                    record.countedKey = true;
            } else {
                // A serial column has no identity, but its default begins with nextval(, which
                // kColumns reports as its last value.
                const bool numbered = !identity.empty() || columns.boolean(row, 5);
                record.fields.push_back(foreignColumn(column,
                                                      static_cast<Oid>(columns.integer(row, 2)),
                                                      columns.boolean(row, 3), numbered));
                // The server refuses an explicit value for such a column unless the insert says
                // OVERRIDING SYSTEM VALUE, so the table is marked.
                if (identity == "a")
                    record.identityAlways = true;
            }
        }
        // Tables with reserved names are listed by pg_class like the others, and are taken out
        // here by name.
        std::erase_if(tables,
                      [](const TableRecord& record) { return isReservedTableName(record.name); });
        return tables;
    }

    std::string table(std::string_view name) const { return qualified(schema_, name); }
    // `sql` with every @ the quoted schema.
    std::string inSchema(std::string sql) const {
        const std::string schema = quoteIdentifier(schema_);
        for (size_t at = sql.find('@'); at != std::string::npos; at = sql.find('@', at + 1)) {
            sql.replace(at, 1, schema);
            // Moves to the last character put in, so that the search goes on after it. An @ in the
            // schema's own name is then not replaced again: with "a@b", five characters with its
            // quotes, an @ found at 27 continues the search from 32.
            at += schema.size() - 1;
        }
        return sql;
    }

    Connection& connection_;
    std::string schema_;
    bool lastWithTables_ = false;  // the form of the last read of the versions
    std::optional<Result> noted_;  // the versions read with this transaction's begin
    // The journal's entry read with it, by its key.
    std::optional<std::pair<std::string, Result>> notedJournal_;
};

}  // namespace

std::string counterKey(std::string_view table) {
    // The prefix keeps a table's counter apart from the 'version' row in the same MSysCatalog,
    // even for a table called version.
    return "counter:" + nameKey(table);
}

std::unique_ptr<ServerCatalogStore> makeCatalogStore(Connection& connection, std::string schema) {
    // The store keeps a reference to the connection, which must outlive it.
    return std::make_unique<ServerCatalog>(connection, std::move(schema));
}

}  // namespace quandrel::dbase::postgres
