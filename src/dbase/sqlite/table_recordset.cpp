#include "dbase/sqlite/table_recordset.h"

#include <limits>

#include "dbase/engine_failures.h"
#include "dbase/field_values.h"
#include "dbase/names.h"
#include "dbase/sqlite/sqlite_database.h"
#include "dbase/sqlite/sqlite_table_def.h"

namespace quandrel::dbase::sqlite {
namespace {

constexpr const char* kSource = source::kRecordset;

Variant rowNumber(int64_t rowid) {
    if (rowid >= std::numeric_limits<int32_t>::min() &&
        rowid <= std::numeric_limits<int32_t>::max()) {
        return Variant(static_cast<int32_t>(rowid));
    }
    return Variant(static_cast<double>(rowid));
}

}  // namespace

TableRecordset::TableRecordset(std::shared_ptr<SqliteDatabase> database,
                               std::shared_ptr<SqliteTableDef> table)
    : database_(std::move(database)),
      table_(std::move(table)),
      tableName_(table_->Name()),
      layout_(table_->fieldList()) {}

SqliteTableDef& TableRecordset::table() {
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource,
                        tableName_ + ": de recordset is gesloten");
    database_->checkOpen();
    if (table_->detached())
        failures::raise(failures::kTableNotFound, kSource, tableName_);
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

TableRecordset::Row TableRecordset::reshaped(const Row& row, const SqliteTableDef& table) const {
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

size_t TableRecordset::fieldOf(SqliteTableDef& table, std::string_view field) const {
    const int index = table.fieldIndex(field);
    if (index < 0)
        failures::raise(failures::kItemNotFound, kSource, tableName_ + "." + std::string(field));
    return static_cast<size_t>(index);
}

void TableRecordset::AddNew() {
    SqliteTableDef& t = table();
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

void TableRecordset::SetFieldValue(std::string_view field, const Variant& value) {
    SqliteTableDef& t = table();
    if (!pending_)
        failures::raise(failures::kUpdateWithoutAddNew, kSource, tableName_);
    const size_t index = fieldOf(t, field);
    const FieldDefinition& definition = *t.fields()[index];
    if (definition.properties().autoIncrement())
        failures::raise(failures::kFieldNotUpdatable, kSource,
                        tableName_ + "." + definition.Name());
    // Text stays text: the common case needs no conversion and no label.
    if (definition.Type() == field_type::kText && value.text()) {
        pending_->values[index] = value;
    } else {
        pending_->values[index] =
            convertForField(definition.Type(), value, tableName_ + "." + definition.Name());
    }
    pending_->assigned[index] = true;
}

Variant TableRecordset::FieldValue(std::string_view field) {
    SqliteTableDef& t = table();
    const size_t index = fieldOf(t, field);
    if (pending_)
        return pending_->values[index];
    if (!current_)
        failures::raise(failures::kNoCurrentRecord, kSource, tableName_);
    return current_->values[index];
}

void TableRecordset::Update() {
    SqliteTableDef& t = table();
    if (!pending_)
        failures::raise(failures::kUpdateWithoutAddNew, kSource, tableName_);
    database_->prepareRowWrite();
    Statement& insert = t.insertStatement(pending_->assigned);
    int parameter = 1;
    for (size_t i = 0; i < t.fields().size(); ++i) {
        if (pending_->assigned[i])
            insert.bindValue(parameter++, pending_->values[i]);
    }
    try {
        insert.step(kSource, tableName_);
    } catch (...) {
        insert.reset();
        database_->noticeEndedTransaction();
        throw;
    }
    insert.reset();
    Row saved = std::move(*pending_);
    pending_.reset();
    if (t.keyField() >= 0) {
        saved.values[static_cast<size_t>(t.keyField())] =
            rowNumber(database_->connection().lastInsertRowid());
    }
    saved_ = std::make_shared<const Row>(std::move(saved));
}

void TableRecordset::MoveLast() {
    SqliteTableDef& t = table();
    pending_.reset();
    if (saved_) {
        current_ = saved_;
        return;
    }
    Statement& last = t.lastRowStatement();
    if (!last.step(kSource, tableName_)) {
        last.reset();
        failures::raise(failures::kNoCurrentRecord, kSource, tableName_);
    }
    Row row{std::vector<Variant>(t.fields().size()), std::vector<bool>(t.fields().size(), true)};
    for (size_t i = 0; i < t.fields().size(); ++i)
        row.values[i] = last.columnValue(static_cast<int>(i));
    last.reset();
    current_ = std::make_shared<const Row>(std::move(row));
}

void TableRecordset::Close() {
    if (closed_)
        failures::raise(failures::kObjectClosed, kSource,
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

}  // namespace quandrel::dbase::sqlite
