// The recordsets of the database core, and its row writer.
//
// A table-type recordset adds rows to one table. The new row lives in memory until Update,
// which has the table's statements (backend.h) insert it with the fields that were set and
// answer the key the row was numbered with. The row saved last is kept, so that MoveLast after
// Update stands on it and reading its Id costs no query. When the table's fields change, the
// rows held are laid out again by field name.
//
// A query recordset holds the rows of a read-only query.
//
// The row writer writes through a table-type recordset by field position: each name is found
// once (again only when the table's fields changed), and the Id comes with the insert.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/backend.h"
#include "dbase/core_table_def.h"
#include "dbase/engine.h"
#include "dbase/owning_database.h"

namespace quandrel::dbase {

class TableRecordset final : public Recordset {
  public:
    TableRecordset(std::shared_ptr<OwningDatabase> database, std::shared_ptr<CoreTableDef> table);

    void AddNew() override;
    void SetFieldValue(std::string_view field, const Variant& value) override;
    Variant FieldValue(std::string_view field) override;
    void Update() override;
    void MoveLast() override;
    void Close() override;

    // For the row writer. The table, usable, with the rows held laid out by its fields now.
    CoreTableDef& table();
    // Sets the field at `index` of table() of the new row (there is one).
    void setField(CoreTableDef& table, size_t index, const Variant& value);
    // The same with a text, into the buffer the field's value had in an earlier row.
    void setText(CoreTableDef& table, size_t index, std::string_view text);
    void requireNewRow() const;
    // Update, answering the key the row was numbered with when the engine told it; `batched`:
    // the engine may send the row later (TableStatements::insertBatched).
    std::optional<Variant> save(bool batched = false);
    const std::string& tableName() const { return tableName_; }

  private:
    using FieldList = CoreTableDef::FieldList;
    // A row's values in the order of the table's fields. A field not assigned reads as null,
    // whatever its value holds (the text of an earlier row, kept for its buffer).
    struct Row {
        std::vector<Variant> values;
        std::vector<bool> assigned;  // the fields that were set (and the Id once saved)
    };

    size_t fieldOf(const CoreTableDef& table, std::string_view field) const;
    Row reshaped(const Row& row, const CoreTableDef& table) const;
    // The field's value, null when the row did not assign it.
    static const Variant& valueOf(const Row& row, size_t index);
    // The field's definition, refusing an auto-increment field (3164).
    const FieldDefinition& settable(CoreTableDef& table, size_t index) const;

    std::shared_ptr<OwningDatabase> database_;
    std::shared_ptr<CoreTableDef> table_;
    std::string tableName_;
    std::shared_ptr<const FieldList> layout_;  // the fields the rows below are laid out by
    std::optional<Row> pending_;
    // The row saved last and the one the recordset stands on: often the same, never changed
    // while the recordset stands on it.
    std::shared_ptr<Row> saved_;
    std::shared_ptr<const Row> current_;
    Row spare_;  // a saved row let go of, whose values the next new row overwrites
    bool closed_ = false;
};

// A recordset on the rows of a query, standing on the first of them; `subject` names it in
// failures.
std::shared_ptr<Recordset> openQueryRecordset(std::shared_ptr<OwningDatabase> database,
                                              std::unique_ptr<QueryRows> rows, std::string subject);

class TableRowWriter final : public RowWriter {
  public:
    explicit TableRowWriter(std::shared_ptr<TableRecordset> rows) : rows_(std::move(rows)) {}
    ~TableRowWriter() override;

    int32_t Position(std::string_view field) override;
    void Begin() override { rows_->AddNew(); }
    void Set(int32_t position, const Variant& value) override;
    void SetText(int32_t position, std::string_view text) override;
    int32_t Save() override;

  private:
    void checkPosition(int32_t position) const;  // 9 for a position never given
    // The index in `table` of the field at `position`, for the new row (3265: the table lacks it).
    size_t indexOf(CoreTableDef& table, int32_t position);

    std::shared_ptr<TableRecordset> rows_;
    std::vector<std::string> names_;  // by position, as first asked for
    // The index of each position's field in `resolvedFor_`, -1 for a field it lacks.
    std::vector<int> indexes_;
    std::shared_ptr<const CoreTableDef::FieldList> resolvedFor_;
};

}  // namespace quandrel::dbase
