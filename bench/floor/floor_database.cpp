#include "floor_database.h"

#include <array>
#include <stdexcept>

namespace quandrel::bench {
namespace {

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string quote(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string check(std::string_view field, std::string_view kind, const std::string& rule) {
    return " CONSTRAINT " + quote(std::string(field) + ": " + std::string(kind)) + " CHECK (" +
           rule + ")";
}

// The engine's definitions of the fields the import makes.
std::string idColumn() {
    return quote("Id") + " INTEGER PRIMARY KEY AUTOINCREMENT";
}
std::string longColumn(std::string_view name) {
    return quote(name) + " INTEGER" +
           check(name, "range", quote(name) + " BETWEEN -2147483648 AND 2147483647");
}
std::string textColumn(std::string_view name, int size) {
    return quote(name) + " TEXT" +
           check(name, "size", "length(" + quote(name) + ") <= " + std::to_string(size)) +
           check(name, "zero length", quote(name) + " <> ''");
}

std::string keyTableSql(std::string_view name) {
    return "CREATE TABLE " + quote(name) + " (" + idColumn() + ", " + longColumn("Id_Owner") +
           ", " + textColumn("ElemType", 24) + ", " + textColumn("ElemType_Owner", 24) + ") STRICT";
}

constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendWindows1252AsUtf8(std::string& out, std::string_view bytes) {
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
            continue;
        }
        const char32_t cp = byte <= 0x9F ? kWindows1252High[byte - 0x80] : char32_t(byte);
        if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        }
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool hasHighBytes(std::string_view bytes) {
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

bool isValidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            ++p;
            continue;
        }
        int length;
        char32_t cp;
        if ((b & 0xE0) == 0xC0) {
            length = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

// True when the declaration at the start names the encoding UTF-8 (as the import reads it).
bool declaresUtf8(std::string_view bytes) {
    if (!bytes.starts_with("<?xml"))
        return false;
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    size_t i = declaration.find("encoding");
    if (i == std::string_view::npos)
        return false;
    i += 8;
    auto skipBlanks = [&] {
        while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' ||
                                          declaration[i] == '\r' || declaration[i] == '\n'))
            ++i;
    };
    skipBlanks();
    if (i >= declaration.size() || declaration[i] != '=')
        return false;
    ++i;
    skipBlanks();
    if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
        return false;
    const char quoteChar = declaration[i++];
    const size_t end = declaration.find(quoteChar, i);
    return end != std::string_view::npos &&
           CaseBlindEqual{}(declaration.substr(i, end - i), "UTF-8");
}

}  // namespace

size_t CaseBlindHash::operator()(std::string_view name) const noexcept {
    size_t hash = 1469598103934665603ull;
    for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(lowerAscii(c))) * 1099511628211ull;
    return hash;
}

bool CaseBlindEqual::operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

FileText classifyFileText(std::string_view bytes) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(kByteOrderMark) && isValidUtf8(bytes.substr(kByteOrderMark.size())))
        return {bytes.substr(kByteOrderMark.size()), TextEncoding::Utf8};
    if (declaresUtf8(bytes) && isValidUtf8(bytes))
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
    for (auto& [name, table] : tables_)
        sqlite3_finalize(table->insert);
    sqlite3_close_v2(db_);
}

void FloorDatabase::fail(const std::string& what) const {
    throw std::runtime_error(what + ": " + (db_ ? sqlite3_errmsg(db_) : "no database"));
}

void FloorDatabase::exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        fail(sql);
}

void FloorDatabase::createHeadTables() {
    begin();
    exec("CREATE TABLE " + quote("Main") + " (" + idColumn() + ", " + textColumn("ElemType", 24) +
         ") STRICT");
    exec(keyTableSql("CONTRACT"));
    exec(keyTableSql("PAKKET"));
    commit();
}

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

    const std::string sequence = "SELECT seq FROM sqlite_sequence WHERE name = ?1";
    if (sqlite3_prepare_v2(db_, sequence.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        fail(sequence);
    sqlite3_bind_text(statement, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (sqlite3_step(statement) == SQLITE_ROW)
        loaded->lastId = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);

    loaded->name = std::string(name);
    prepareInsert(*loaded);
    Table& table = *loaded;
    tables_.emplace(loaded->name, std::move(loaded));
    return table;
}

void FloorDatabase::createElementTable(std::string_view name) {
    exec(keyTableSql(name));
}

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

int64_t FloorDatabase::nextId(std::string_view name) {
    return ++table(name).lastId;
}

void FloorDatabase::bindText(sqlite3_stmt* statement, int parameter, std::string_view text) {
    if (encoding_ == TextEncoding::Windows1252 && hasHighBytes(text)) {
        std::string& utf8 = converted_.emplace_back();
        appendWindows1252AsUtf8(utf8, text);
        text = utf8;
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
    for (size_t i = 0; i < leafColumns.size(); ++i)
        bindText(insert, leafColumns[i] + 1, (*row.leaves)[i].value);
    const int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    sqlite3_clear_bindings(insert);
    converted_.clear();
    if (rc != SQLITE_DONE)
        fail("insert into " + t.name);
}

}  // namespace quandrel::bench
