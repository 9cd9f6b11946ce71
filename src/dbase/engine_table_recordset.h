// The table-type recordset as every engine keeps it: adds rows to one table.
//
// The new row lives in memory until Update, which has the engine insert it with the fields that
// were set and answer the key the row was numbered with. The row saved last is kept, so that
// MoveLast after Update stands on it and reading its Id costs no query. When the table's fields
// change, the rows held are laid out again by field name.
//
// An engine derives as `class ItsRecordset : public EngineTableRecordset<ItsDatabase, ItsTable>`
// and adds insertRow and readLastRow. The database type provides checkOpen() and
// prepareRowWrite(); the table type is an EngineTableDef.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/definitions.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase/field_values.h"

namespace quandrel::dbase {

template <typename DatabaseT, typename TableT>
class EngineTableRecordset : public Recordset {
  public:
    void AddNew() override;
    void SetFieldValue(std::string_view field, const Variant& value) override;
    Variant FieldValue(std::string_view field) override;
    void Update() override;
    void MoveLast() override;
    void Close() override;

  protected:
    // A row's values in the order of the table's fields.
    struct Row {
        std::vector<Variant> values;
        std::vector<bool> assigned;  // for the new row: the fields that were set
    };

    EngineTableRecordset(std::shared_ptr<DatabaseT> database, std::shared_ptr<TableT> table)
        : database_(std::move(database)),
          table_(std::move(table)),
          tableName_(table_->Name()),
          layout_(table_->fieldList()) {}

    // Inserts `row` into `table`, within the workspace transaction that prepareRowWrite began;
    // answers the value of the table's key field when it has one.
    virtual std::optional<Variant> insertRow(TableT& table, const Row& row) = 0;
    // The values of the table's last row, or nothing when it has no rows.
    virtual std::optional<std::vector<Variant>> readLastRow(TableT& table) = 0;

    DatabaseT& database() { return *database_; }
    const std::string& tableName() const { return tableName_; }

  private:
    using FieldList = std::vector<std::shared_ptr<FieldDefinition>>;

    // The table, its fields found again by name when the definition changed since.
    TableT& table();
    size_t fieldOf(TableT& table, std::string_view field) const;
    Row reshaped(const Row& row, const TableT& table) const;

    std::shared_ptr<DatabaseT> database_;
    std::shared_ptr<TableT> table_;
    std::string tableName_;
    std::shared_ptr<const FieldList> layout_;  // the fields the rows below are laid out by
    std::optional<Row> pending_;
    // The row saved last and the one the recordset stands on: often the same, never changed.
    std::shared_ptr<const Row> saved_;
    std::shared_ptr<const Row> current_;
    bool closed_ = false;
};

template <typename DatabaseT, typename TableT>
TableT& EngineTableRecordset<DatabaseT, TableT>::table() {
    if (closed_)
        failures::raise(failures::kObjectClosed, source::kRecordset,
                        tableName_ + ": de recordset is gesloten");
    database_->checkOpen();
    if (table_->detached())
        failures::raise(failures::kTableNotFound, source::kRecordset, tableName_);
    if (table_->fieldList() != layout_) {
        if (pending_)
            pending_ = reshaped(*pending_, *table_);
        for (auto* row : {&saved_, &current_}) {
            if (*row)
                *row = std::make_shared<const Row>(reshaped(**row, *table_));
        }
        layout_ = table_->fieldList();
    }
    return *table_;
}

template <typename DatabaseT, typename TableT>
auto EngineTableRecordset<DatabaseT, TableT>::reshaped(const Row& row, const TableT& table) const
    -> Row {
    Row result{std::vector<Variant>(table.fields().size(), Variant::null()),
               std::vector<bool>(table.fields().size(), false)};
    for (size_t old = 0; old < layout_->size(); ++old) {
        const int index = table.fieldIndex((*layout_)[old]->Name());
        if (index >= 0) {
            result.values[static_cast<size_t>(index)] = row.values[old];
            result.assigned[static_cast<size_t>(index)] = row.assigned[old];
        }
    }
    return result;
}

template <typename DatabaseT, typename TableT>
size_t EngineTableRecordset<DatabaseT, TableT>::fieldOf(TableT& table,
                                                        std::string_view field) const {
    const int index = table.fieldIndex(field);
    if (index < 0)
        failures::raise(failures::kItemNotFound, source::kRecordset,
                        tableName_ + "." + std::string(field));
    return static_cast<size_t>(index);
}

template <typename DatabaseT, typename TableT>
void EngineTableRecordset<DatabaseT, TableT>::AddNew() {
    TableT& t = table();
    Row row{std::vector<Variant>(t.fields().size(), Variant::null()),
            std::vector<bool>(t.fields().size(), false)};
    for (size_t i = 0; i < t.fields().size(); ++i) {
        const Variant& defaultValue = t.fields()[i]->DefaultValue();
        if (!defaultValue.isEmpty()) {
            row.values[i] = defaultValue;
            row.assigned[i] = true;
        }
    }
    pending_ = std::move(row);
}

template <typename DatabaseT, typename TableT>
void EngineTableRecordset<DatabaseT, TableT>::SetFieldValue(std::string_view field,
                                                            const Variant& value) {
    TableT& t = table();
    if (!pending_)
        failures::raise(failures::kUpdateWithoutAddNew, source::kRecordset, tableName_);
    const size_t index = fieldOf(t, field);
    const FieldDefinition& definition = *t.fields()[index];
    if (definition.properties().autoIncrement())
        failures::raise(failures::kFieldNotUpdatable, source::kRecordset,
                        tableName_ + "." + definition.Name());
    // Text stays text: the common case needs no conversion and no label.
    if (definition.Type() == field_type::kText && value.text() &&
        value.text()->find('\0') == std::string::npos) {
        pending_->values[index] = value;
    } else {
        pending_->values[index] =
            convertForField(definition.Type(), value, tableName_ + "." + definition.Name());
    }
    pending_->assigned[index] = true;
}

template <typename DatabaseT, typename TableT>
Variant EngineTableRecordset<DatabaseT, TableT>::FieldValue(std::string_view field) {
    TableT& t = table();
    const size_t index = fieldOf(t, field);
    if (pending_)
        return pending_->values[index];
    if (!current_)
        failures::raise(failures::kNoCurrentRecord, source::kRecordset, tableName_);
    return current_->values[index];
}

template <typename DatabaseT, typename TableT>
void EngineTableRecordset<DatabaseT, TableT>::Update() {
    TableT& t = table();
    if (!pending_)
        failures::raise(failures::kUpdateWithoutAddNew, source::kRecordset, tableName_);
    database_->prepareRowWrite();
    std::optional<Variant> key = insertRow(t, *pending_);
    Row saved = std::move(*pending_);
    pending_.reset();
    if (t.keyField() >= 0 && key)
        saved.values[static_cast<size_t>(t.keyField())] = std::move(*key);
    saved_ = std::make_shared<const Row>(std::move(saved));
}

template <typename DatabaseT, typename TableT>
void EngineTableRecordset<DatabaseT, TableT>::MoveLast() {
    TableT& t = table();
    pending_.reset();
    if (saved_) {
        current_ = saved_;
        return;
    }
    std::optional<std::vector<Variant>> last = readLastRow(t);
    if (!last)
        failures::raise(failures::kNoCurrentRecord, source::kRecordset, tableName_);
    current_ = std::make_shared<const Row>(
        Row{std::move(*last), std::vector<bool>(t.fields().size(), true)});
}

template <typename DatabaseT, typename TableT>
void EngineTableRecordset<DatabaseT, TableT>::Close() {
    if (closed_)
        failures::raise(failures::kObjectClosed, source::kRecordset,
                        tableName_ + ": de recordset is gesloten");
    closed_ = true;
    pending_.reset();
    saved_.reset();
    current_.reset();
    // A closed recordset stays in its slot; it must not keep the database open.
    database_.reset();
    table_.reset();
    layout_.reset();
}

}  // namespace quandrel::dbase
