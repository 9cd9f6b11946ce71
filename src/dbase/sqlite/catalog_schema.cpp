/*
 * Serves the catalog on a SQLite file: it reads which tables and columns the file holds, creates
 * the catalog's MSys tables, and runs catalog SQL through prepared statements. The schema object
 * shares the connection, prepares its lookups on first use and resets them after each read, so
 * that the next call starts afresh. A column's declared type is reduced to a kind, and that kind
 * goes to foreignField together with its null and key properties. Statement objects are separate,
 * one for each SQL text, and pass binds, steps and column reads on to SQLite.
 */
#include "dbase/sqlite/catalog_schema.h"

#include <vector>

#include "common/text.h"
#include "dbase/engine.h"

namespace quandrel::dbase::sqlite {
namespace {

constexpr const char* kSource = source::kDatabase;

// Can be run again on a file that has these tables: IF NOT EXISTS keeps them, and OR IGNORE keeps
// a stored version, so a counter at 7 stays 7 and does not fall back to 0. NOCASE in the keys
// makes Orders and ORDERS one table name. default_value is ANY because a STRICT table stores such
// a value as it was bound, without converting it.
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
-- Read and written by its key alone: in the key's own tree an entry is one page written, not two.
CREATE TABLE IF NOT EXISTS "MSysJournal" (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL) STRICT, WITHOUT ROWID;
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

// A declared type as SQLite's type affinity reads it.
ColumnKind kindOf(const std::string& declaredType) {
    const std::string type = toUpperAscii(declaredType);
    auto has = [&](const char* part) { return type.find(part) != std::string::npos; };
    // INT is tested first, as SQLite does, and wins over the other words: FLOATING POINT is
    // Integer, because POINT contains INT.
    if (has("INT"))
        return ColumnKind::Integer;
    // The text words are ruled out before the floating ones count. DOUBLE PRECISION gives Real;
    // VARCHAR(20) and DECIMAL(10,2) both end as Other.
    if (!has("CHAR") && !has("CLOB") && !has("TEXT") && (has("REAL") || has("FLOA") || has("DOUB")))
        return ColumnKind::Real;
    return ColumnKind::Other;
}

// A table is read on its own, by its name, so that what a database with many tables costs grows
// with the tables used, not with all of them: the names come alone.
class FileSchema final : public CatalogSchema {
  public:
    explicit FileSchema(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}

    bool catalogTablesExist() override { return hasTable(catalogExists_, "MSysCatalog"); }
    bool storedFilesExist() override { return hasTable(storedFilesExist_, "MSysStoredFiles"); }

    // Lists the tables without views, the catalog's own tables included. The empty optional says
    // that the columns were not read, which differs from a table with an empty column list.
    std::vector<SchemaTable> tables() override {
        std::vector<SchemaTable> names;
        Statement query =
            connection_->prepare("SELECT name FROM sqlite_schema WHERE type = 'table'", kSource);
        while (query.step(kSource))
            names.push_back({query.columnText(0), std::nullopt});
        return names;
    }

    std::optional<SchemaTable> table(const std::string& name) override {
        struct Column {
            std::string name, type;
            bool notNull;
            int64_t pk;
        };
        std::vector<Column> found;
        int keyColumns = 0;
        if (!columns_) {
            columns_ = connection_->prepare(
                "SELECT name, type, \"notnull\", pk FROM pragma_table_xinfo(?1) WHERE hidden = 0",
                kSource);
        }
        columns_->bindText(1, name);
        while (columns_->step(kSource, name)) {
            found.push_back({columns_->columnText(0), columns_->columnText(1),
                             columns_->columnInt64(2) != 0, columns_->columnInt64(3)});
            // pk is 0 outside the primary key, otherwise the column's place in it, counted from 1.
            // The columns are collected first because the rowid test below needs the full count.
            keyColumns += found.back().pk > 0 ? 1 : 0;
        }
        columns_->reset();
        if (found.empty())
            return std::nullopt;  // no such table: every table has a column
        // Carries the name as the caller spelled it. SQLite finds tables without regard to ASCII
        // case, so this may differ from the spelling in the schema.
        SchemaTable table{name, std::vector<SchemaColumn>()};
        for (auto& column : found) {
            // Only a single key column declared exactly INTEGER can stand for the rowid. With
            // PRIMARY KEY (a, b), column a has pk 1 but keyColumns is 2, so it does not qualify;
            // neither does a key declared INT.
            const bool rowidKey =
                column.pk == 1 && keyColumns == 1 && equalsIgnoreCase(column.type, "INTEGER");
            table.columns->push_back(
                {foreignField(column.name, kindOf(column.type), column.notNull, rowidKey)});
        }
        return table;
    }

    std::string markSql() const override {
        return "SELECT schema_version FROM pragma_schema_version";
    }

    void createTables() override {
        connection_->exec(kCreateTables, kSource);
        createStoredFiles();
    }
    void createStoredFiles() override { connection_->exec(kCreateStoredFiles, kSource); }

  private:
    // The SQL is fixed when the slot is first filled, so a slot must stay with one name. The name
    // is pasted into the text, which suits only literals such as those passed above.
    bool hasTable(std::optional<Statement>& slot, const char* name) {
        if (!slot) {
            slot = connection_->prepare(
                std::string("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = '") +
                    name + "'",
                kSource);
        }
        const bool exists = slot->step(kSource);
        // This resets the statement and not the optional, so it stays prepared. A SELECT left on
        // its row would hold its read transaction open.
        slot->reset();
        return exists;
    }

    // Declared before the statements, so that they are destroyed before this share of the
    // connection is released.
    std::shared_ptr<Connection> connection_;
    std::optional<Statement> catalogExists_;
    std::optional<Statement> storedFilesExist_;
    std::optional<Statement> columns_;
};

// A statement of the catalog on a prepared statement of the connection.
class FileCatalogStatement final : public CatalogStatement {
  public:
    FileCatalogStatement(Statement statement, const char* source)
        : statement_(std::move(statement)), source_(source) {}

    // Parameters are numbered from 1 and result columns from 0, as in SQLite itself.
    void bindNull(int index) override { statement_.bindNull(index); }
    void bindInteger(int index, int64_t value) override { statement_.bindInt64(index, value); }
    void bindBoolean(int index, bool value) override { statement_.bindInt64(index, value ? 1 : 0); }
    // A copy: the text given need not outlive the run.
    void bindText(int index, std::string_view text) override {
        sqlite3_bind_text64(statement_.handle(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8);
    }
    // Text takes the copying bind above; the other kinds go to the statement's own bindValue.
    void bindValue(int index, const Variant& value) override {
        if (value.kind() == Variant::Kind::Text)
            bindText(index, *value.text());
        else
            statement_.bindValue(index, value);
    }
    bool step(std::string_view subject) override { return statement_.step(source_, subject); }
    void run(std::string_view subject) override { statement_.run(source_, subject); }
    void reset() noexcept override { statement_.reset(); }

    bool isNull(int column) const override { return statement_.columnIsNull(column); }
    int64_t integer(int column) const override { return statement_.columnInt64(column); }
    bool boolean(int column) const override { return statement_.columnInt64(column) != 0; }
    std::string text(int column) const override { return statement_.columnText(column); }
    Variant value(int column) const override { return statement_.columnValue(column); }

  private:
    Statement statement_;
    // Only the pointer is kept, so the text it points to must outlive this object.
    const char* source_;
};

}  // namespace

CatalogDialect catalogDialect() {
    CatalogDialect dialect;
    dialect.parameterMark = '?';
    dialect.upsert = CatalogDialect::Upsert::ReplaceRow;
    dialect.keyColumns = false;  // the name columns compare without regard to case
    // A new row normally gets the highest rowid plus one, so this order is the order of insertion.
    // A replaced row gets a new rowid and moves to the end. MSysJournal is made WITHOUT ROWID and
    // cannot be sorted this way.
    dialect.madeOrder = "rowid";
    return dialect;
}

std::unique_ptr<CatalogSchema> makeCatalogSchema(std::shared_ptr<Connection> connection) {
    return std::make_unique<FileSchema>(std::move(connection));
}

std::unique_ptr<CatalogStatement> prepareCatalogStatement(Connection& connection,
                                                          const std::string& sql,
                                                          const char* source) {
    return std::make_unique<FileCatalogStatement>(connection.prepare(sql, source), source);
}

}  // namespace quandrel::dbase::sqlite
