// A table-type recordset of the PostgreSQL engine: adds rows to one table.
//
// The new row lives in memory until Update, which inserts it with the fields that were set and
// reads back the key the row was numbered with. The row saved last is kept, so that MoveLast
// after Update stands on it and reading its Id costs no query.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbase/definitions.h"
#include "dbase/engine.h"

namespace quandrel::dbase::postgres {

class PostgresDatabase;
class PostgresTableDef;

class TableRecordset final : public Recordset {
  public:
    TableRecordset(std::shared_ptr<PostgresDatabase> database,
                   std::shared_ptr<PostgresTableDef> table);

    void AddNew() override;
    void SetFieldValue(std::string_view field, const Variant& value) override;
    Variant FieldValue(std::string_view field) override;
    void Update() override;
    void MoveLast() override;
    void Close() override;

  private:
    // A row's values in the order of the table's fields.
    struct Row {
        std::vector<Variant> values;
        std::vector<bool> assigned;  // for the new row: the fields that were set
    };

    // The table, its fields found again by name when the definition changed since.
    PostgresTableDef& table();
    size_t fieldOf(PostgresTableDef& table, std::string_view field) const;
    Row reshaped(const Row& row, const PostgresTableDef& table) const;

    using FieldList = std::vector<std::shared_ptr<FieldDefinition>>;

    std::shared_ptr<PostgresDatabase> database_;
    std::shared_ptr<PostgresTableDef> table_;
    std::string tableName_;
    std::shared_ptr<const FieldList> layout_;  // the fields the rows below are laid out by
    std::optional<Row> pending_;
    // The row saved last and the one the recordset stands on: often the same, never changed.
    std::shared_ptr<const Row> saved_;
    std::shared_ptr<const Row> current_;
    bool closed_ = false;
};

}  // namespace quandrel::dbase::postgres
