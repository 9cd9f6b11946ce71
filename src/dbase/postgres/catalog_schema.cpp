#include "dbase/postgres/catalog_schema.h"

#include <vector>

#include "common/text.h"
#include "dbase/engine.h"
#include "dbase/names.h"

namespace quandrel::dbase::postgres {
namespace {

constexpr const char* kSource = source::kDatabase;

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

constexpr Oid kInt2 = 21, kInt4 = 23, kInt8 = 20;
constexpr Oid kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

// A column's type as the server has it.
ColumnKind kindOf(Oid type) {
    if (type == kInt2 || type == kInt4 || type == kInt8)
        return ColumnKind::Integer;
    if (type == kFloat4 || type == kFloat8 || type == kNumeric)
        return ColumnKind::Real;
    return ColumnKind::Other;
}

// The schema: every table is read with its columns at once, in one query.
class ServerSchema final : public CatalogSchema {
  public:
    ServerSchema(Connection& connection, std::string schema)
        : connection_(connection), schema_(std::move(schema)) {}

    bool catalogTablesExist() override {
        return connection_
                   .run(
                       "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
                       "n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = 'MSysCatalog'",
                       Parameters().text(schema_), kSource)
                   .rows() > 0;
    }

    bool storedFilesExist() override {
        return connection_
                   .runPrepared("quandrel_stored_files_exist",
                                "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace "
                                "n ON n.oid = c.relnamespace WHERE n.nspname = $1 AND c.relname = "
                                "'MSysStoredFiles'",
                                Parameters().text(schema_), kSource)
                   .rows() > 0;
    }

    std::vector<SchemaTable> tables() override {
        std::vector<SchemaTable> tables;
        const Result columns = connection_.run(kColumns, Parameters().text(schema_), kSource);
        for (int row = 0; row < columns.rows(); ++row) {
            const std::string tableName = columns.text(row, 0);
            if (tables.empty() || tables.back().name != tableName)
                tables.push_back({tableName, std::vector<SchemaColumn>()});
            const std::string identity = columns.text(row, 4);
            const bool numbered = !identity.empty() || columns.boolean(row, 5);
            // A column that numbers itself needs no value.
            tables.back().columns->push_back(
                {foreignField(columns.text(row, 1),
                              kindOf(static_cast<Oid>(columns.integer(row, 2))),
                              columns.boolean(row, 3) && !numbered, numbered),
                 !identity.empty(), identity == "a"});
        }
        return tables;
    }

    std::optional<SchemaTable> table(const std::string& name) override {
        for (SchemaTable& found : tables()) {
            if (equalsIgnoreCase(found.name, name))
                return std::move(found);
        }
        return std::nullopt;
    }

    std::string markSql() const override { return kSchemaMark; }

    void createTables() override {
        connection_.exec(inSchema(kCreateTables) + inSchema(kCreateStoredFiles), kSource);
    }
    void createStoredFiles() override { connection_.exec(inSchema(kCreateStoredFiles), kSource); }

  private:
    // `sql` with every @ the quoted schema.
    std::string inSchema(std::string sql) const {
        const std::string schema = quoteIdentifier(schema_);
        for (size_t at = sql.find('@'); at != std::string::npos; at = sql.find('@', at + 1)) {
            sql.replace(at, 1, schema);
            at += schema.size() - 1;
        }
        return sql;
    }

    Connection& connection_;
    std::string schema_;
};

}  // namespace

CatalogDialect catalogDialect(std::string schema) {
    CatalogDialect dialect;
    dialect.schema = std::move(schema);
    dialect.parameterMark = '$';
    dialect.upsert = CatalogDialect::Upsert::UpdateOnConflict;
    dialect.keyColumns = true;
    dialect.madeOrder = "made";  // an identity: the server's tables have no row order
    return dialect;
}

std::unique_ptr<CatalogSchema> makeCatalogSchema(Connection& connection, std::string schema) {
    return std::make_unique<ServerSchema>(connection, std::move(schema));
}

}  // namespace quandrel::dbase::postgres
