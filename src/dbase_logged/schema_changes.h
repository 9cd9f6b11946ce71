// The schema changes the schema operations make, told to every listener installed on this
// thread, innermost first: for a caller that must say what a piece of work did to the schema (a
// dry run, the record of a stored file).
// Only changes that were made are told, in the order they were made; a table appears before its
// first field.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quandrel::dbase {

struct SchemaChange {
    enum class Kind { Table, Field, Relation };
    Kind kind = Kind::Table;
    std::string table;  // the table made, the field's table, or the relation's owner table
    // Field: its name, engine type (field_type) and size.
    std::string field;
    int16_t type = 0;
    int32_t size = 0;
    // Relation: its name, the foreign table and the field pairs (owner's field, foreign field).
    std::string relation;
    std::string foreignTable;
    std::vector<std::pair<std::string, std::string>> fieldPairs;
};

class SchemaChangeListener {
  public:
    virtual ~SchemaChangeListener() = default;
    virtual void changed(const SchemaChange& change) = 0;
};

// Installs `listener` for this thread for the guard's lifetime, within those installed before.
class ScopedSchemaListener {
  public:
    explicit ScopedSchemaListener(SchemaChangeListener& listener);
    ~ScopedSchemaListener();
    ScopedSchemaListener(const ScopedSchemaListener&) = delete;
    ScopedSchemaListener& operator=(const ScopedSchemaListener&) = delete;

  private:
    friend void tellSchemaChange(const SchemaChange& change);
    SchemaChangeListener& listener_;
    ScopedSchemaListener* outer_;
};

// Tells the installed listeners, if any.
void tellSchemaChange(const SchemaChange& change);

// The name of a field type for people: "Long", "Text", "Memo", "Double", else its number.
std::string fieldTypeName(int16_t type);

}  // namespace quandrel::dbase
