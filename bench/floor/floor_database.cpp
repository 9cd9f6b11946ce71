/*
 * Writes rows into SQLite through one prepared insert per table, making tables and text columns as
 * rows call for them. A name leads through table() to a cached Table, which loadTable() fills on
 * first use with the columns, the last Id and the insert statement. insert() first turns leaf
 * names into column indexes, which may alter the table and renew its statement, and only then
 * binds and steps. nextId() gives an Id before its row exists, so child rows can refer to an owner
 * not yet written. A file's rows need setEncoding() first and belong between begin() and commit().
 */
#include "floor_database.h"

#include <stdexcept>

#include "common/codepage.h"
#include "dbase/names.h"
#include "xmlimport/file_text.h"

namespace quandrel::bench {
namespace {

std::string quote(std::string_view name) {
    return dbase::quoteIdentifier(name);
}

// The constraint's name joins field and kind, such as "ElemType: size", and is quoted because of
// the colon and the space.
std::string check(std::string_view field, std::string_view kind, const std::string& rule) {
    return " CONSTRAINT " + quote(std::string(field) + ": " + std::string(kind)) + " CHECK (" +
           rule + ")";
}

// The engine's definitions of the fields the import makes.
std::string idColumn() {
    return quote("Id") + " INTEGER PRIMARY KEY AUTOINCREMENT";
}
// An SQLite INTEGER holds 64 bits, so the CHECK narrows it to 32. NULL passes, as a CHECK fails
// only on a false result.
std::string longColumn(std::string_view name) {
    return quote(name) + " INTEGER" +
           check(name, "range", quote(name) + " BETWEEN -2147483648 AND 2147483647");
}
// length() counts characters, not bytes: 255 times "é" fits a size of 255 although it takes 510
// bytes. An empty string breaks the second rule, while NULL passes both.
std::string textColumn(std::string_view name, int size) {
    return quote(name) + " TEXT" +
           check(name, "size", "length(" + quote(name) + ") <= " + std::to_string(size)) +
           check(name, "zero length", quote(name) + " <> ''");
}

// insert() binds these four fields by position and loadTable() lists them by name, so a change of
// order here must be made in both.
std::string keyTableSql(std::string_view name) {
    return "CREATE TABLE " + quote(name) + " (" + idColumn() + ", " + longColumn("Id_Owner") +
           ", " + textColumn("ElemType", 24) + ", " + textColumn("ElemType_Owner", 24) + ") STRICT";
}

bool hasHighBytes(std::string_view bytes) {
    for (char c : bytes) {
        // Where char is signed, no value would reach 0x80 without the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

}  // namespace

// The returned text is a view into `bytes`, which must outlive it. A byte-order mark followed by
// invalid UTF-8 is not passed over: the whole text, mark included, counts as Windows-1252.
FileText classifyFileText(std::string_view bytes) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(kByteOrderMark) &&
        codepage::isValidUtf8(bytes.substr(kByteOrderMark.size())))
        return {bytes.substr(kByteOrderMark.size()), TextEncoding::Utf8};
    if (xmlimport::declaresUtf8(bytes) && codepage::isValidUtf8(bytes))
        return {bytes, TextEncoding::Utf8};
    return {bytes, TextEncoding::Windows1252};
}

FloorDatabase::FloorDatabase(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        fail("cannot open " + path);
    exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL;");
}

FloorDatabase::~FloorDatabase() {
    // Statements go before their connection, which sqlite3_close_v2 would otherwise keep alive
    // until the last of them is finalized.
    for (auto& [name, table] : tables_)
        sqlite3_finalize(table->insert);
    sqlite3_close_v2(db_);
}

// Call this before any other use of the connection, which could replace the message that
// sqlite3_errmsg reports.
void FloorDatabase::fail(const std::string& what) const {
    throw std::runtime_error(what + ": " + (db_ ? sqlite3_errmsg(db_) : "no database"));
}

void FloorDatabase::exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

// One transaction, so a failure partway commits none of the three tables. A second call on the
// same database throws, because the tables exist.
void FloorDatabase::createHeadTables() {
    begin();
    exec("CREATE TABLE " + quote("Main") + " (" + idColumn() + ", " + textColumn("ElemType", 24) +
         ") STRICT");
    exec(keyTableSql("CONTRACT"));
    exec(keyTableSql("PAKKET"));
    commit();
}

// IMMEDIATE asks for the write lock here, so a conflict with another writer shows before any row
// is inserted.
void FloorDatabase::begin() {
    exec("BEGIN IMMEDIATE");
}

void FloorDatabase::commit() {
    exec("COMMIT");
}

FloorDatabase::Table& FloorDatabase::table(std::string_view name) {
    auto found = tables_.find(name);
    return found != tables_.end() ? *found->second : loadTable(name);
}

// The table as the file has it, made with its key fields when it is missing.
FloorDatabase::Table& FloorDatabase::loadTable(std::string_view name) {
    auto loaded = std::make_unique<Table>();
    sqlite3_stmt* statement = nullptr;
    const std::string info = "SELECT name FROM pragma_table_info(?1)";
    if (sqlite3_prepare_v2(db_, info.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        fail(info);
    sqlite3_bind_text(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    while (sqlite3_step(statement) == SQLITE_ROW)
        loaded->columns.emplace_back(
            reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    if (loaded->columns.empty()) {
        createElementTable(name);
        loaded->columns = {"Id", "Id_Owner", "ElemType", "ElemType_Owner"};
    }
    for (size_t i = 0; i < loaded->columns.size(); ++i)
        loaded->columnIndex.emplace(loaded->columns[i], static_cast<int>(i));

    // SQLite makes sqlite_sequence with the first AUTOINCREMENT table, and adds a table's entry
    // when a row is first inserted. Without an entry lastId stays 0 and the first Id is 1.
    const std::string sequence = "SELECT seq FROM sqlite_sequence WHERE name = ?1";
    if (sqlite3_prepare_v2(db_, sequence.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        fail(sequence);
    sqlite3_bind_text(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (sqlite3_step(statement) == SQLITE_ROW)
        loaded->lastId = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);

    loaded->name = std::string(name);
    prepareInsert(*loaded);
    // The Table is on the heap, so this reference stays valid when its pointer moves into the map.
    Table& table = *loaded;
    tables_.emplace(loaded->name, std::move(loaded));
    return table;
}

void FloorDatabase::createElementTable(std::string_view name) {
    exec(keyTableSql(name));
}

// Returns the zero-based index, adding the column when the name is new. Rows already stored read
// NULL there, which the CHECKs accept. Adding a column finalizes the old insert statement, so a
// pointer to it taken earlier must not be used.
int FloorDatabase::column(Table& table, std::string_view name) {
    auto found = table.columnIndex.find(name);
    if (found != table.columnIndex.end())
        return found->second;
    exec("ALTER TABLE " + quote(table.name) + " ADD COLUMN " + textColumn(name, 255));
    table.columns.emplace_back(name);
    const int index = static_cast<int>(table.columns.size() - 1);
    table.columnIndex.emplace(table.columns.back(), index);
    prepareInsert(table);
    return index;
}

// One insert of every column, parameter i + 1 for column i; columns a row lacks stay null.
void FloorDatabase::prepareInsert(Table& table) {
    sqlite3_finalize(table.insert);
    // Cleared so that a failure below does not leave the destructor a statement that is already
    // finalized.
    table.insert = nullptr;
    std::string columns;
    std::string parameters;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        columns += (i ? ", " : "") + quote(table.columns[i]);
        parameters += (i ? ", ?" : "?") + std::to_string(i + 1);
    }
    const std::string sql =
        "INSERT INTO " + quote(table.name) + " (" + columns + ") VALUES (" + parameters + ")";
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &table.insert,
                           nullptr) != SQLITE_OK)
        fail(sql);
}

// Counts in memory: a stored sequence of 41 gives 42, then 43, whether or not the rows get
// inserted. The sequence is read once per table, so inserts by another connection would go
// unnoticed.
int64_t FloorDatabase::nextId(std::string_view name) {
    return ++table(name).lastId;
}

// SQLITE_STATIC means SQLite keeps the pointer without copying, so the text must live until the
// row is stepped. Converted texts wait in a deque because its emplace_back leaves earlier strings
// where they are. Pure ASCII is the same in both encodings and needs no conversion.
void FloorDatabase::bindText(sqlite3_stmt* statement, int parameter, std::string_view text) {
    if (encoding_ == TextEncoding::Windows1252 && hasHighBytes(text)) {
        text = converted_.emplace_back(codepage::cp1252ToUtf8(text));
    }
    sqlite3_bind_text64(statement, parameter, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

void FloorDatabase::insert(const Row& row) {
    Table& t = table(row.table);
    // Columns first: adding one makes a new statement.
    thread_local std::vector<int> leafColumns;
    leafColumns.clear();
    if (row.leaves) {
        for (const Leaf& leaf : *row.leaves)
            leafColumns.push_back(column(t, leaf.name));
    }
    sqlite3_stmt* insert = t.insert;
    sqlite3_bind_int64(insert, 1, row.id);
    if (row.ownerType.empty()) {
        bindText(insert, 2, row.elemType);  // Main: Id, ElemType
    } else {
        sqlite3_bind_int64(insert, 2, row.ownerId);
        bindText(insert, 3, row.elemType);
        bindText(insert, 4, row.ownerType);
    }
    // Column index 4 is parameter 5. Two leaves of the same name bind the same parameter, so the
    // later value is stored.
    for (size_t i = 0; i < leafColumns.size(); ++i)
        bindText(insert, leafColumns[i] + 1, (*row.leaves)[i].value);
    const int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    // sqlite3_reset keeps the bindings, so a column the next row lacks would otherwise repeat this
    // row's value. This also drops the pointers into converted_ before its texts are freed.
    sqlite3_clear_bindings(insert);
    converted_.clear();
    if (rc != SQLITE_DONE)
        fail("insert into " + t.name);
}

}  // namespace quandrel::bench
