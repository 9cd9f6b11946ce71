// The floor's database: the rows the import stores, written straight through the SQLite C API
// with one prepared insert per table, and nothing else (no catalog, no recordsets).
//
// Tables, columns and constraints are those the SQLite engine makes: the four key fields of an
// element table, a text field of size 255 per leaf name, each rule a named CHECK constraint,
// STRICT tables, the write-ahead log with full synchronisation. Tables are made when first
// written and leaf columns added when first met, inside the file's transaction, as the import
// does. Names of tables and columns are found without regard to case, as the engine finds them.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbase/names.h"

namespace quandrel::bench {

// How the bytes of a file become stored text: as they are (UTF-8) or from Windows-1252.
enum class TextEncoding { Utf8, Windows1252 };

struct Leaf {
    std::string_view name;
    std::string_view value;
};

// One row as the import writes it. An empty ownerType leaves Id_Owner and ElemType_Owner
// unwritten (the Main row).
struct Row {
    std::string_view table;
    int64_t id = 0;
    int64_t ownerId = 0;
    std::string_view elemType;
    std::string_view ownerType;
    const std::vector<Leaf>* leaves = nullptr;
};

class FloorDatabase {
  public:
    // Opens (making when missing) the database file with the engine's durability settings.
    explicit FloorDatabase(const std::string& path);
    ~FloorDatabase();
    FloorDatabase(const FloorDatabase&) = delete;
    FloorDatabase& operator=(const FloorDatabase&) = delete;

    // The head tables Main, CONTRACT and PAKKET, as `quandrel-upload init` makes them.
    void createHeadTables();

    void begin();
    void commit();

    // Texts of the rows that follow are the bytes of a file in this encoding.
    void setEncoding(TextEncoding encoding) { encoding_ = encoding; }

    // The Id the next row of `table` gets: rows are numbered in the order the import writes
    // them, which the scan knows before it has the row's values.
    int64_t nextId(std::string_view table);
    void insert(const Row& row);

  private:
    struct Table {
        std::string name;
        std::vector<std::string> columns;
        dbase::NameMap<int> columnIndex;
        sqlite3_stmt* insert = nullptr;
        int64_t lastId = 0;
    };

    void exec(const std::string& sql);
    Table& table(std::string_view name);
    Table& loadTable(std::string_view name);
    void createElementTable(std::string_view name);
    int column(Table& table, std::string_view name);
    void prepareInsert(Table& table);
    void bindText(sqlite3_stmt* statement, int parameter, std::string_view text);
    [[noreturn]] void fail(const std::string& what) const;

    sqlite3* db_ = nullptr;
    TextEncoding encoding_ = TextEncoding::Utf8;
    dbase::NameMap<std::unique_ptr<Table>> tables_;
    std::deque<std::string> converted_;  // Windows-1252 texts as UTF-8, until the row is saved
};

// The bytes of a file as the import reads them: UTF-8 when they start with a byte-order mark
// (which is then passed over) or declare UTF-8, and are valid UTF-8; Windows-1252 otherwise.
struct FileText {
    std::string_view text;
    TextEncoding encoding;
};
FileText classifyFileText(std::string_view bytes);

}  // namespace quandrel::bench
