#include "dbase/postgres/table_recordset.h"

#include "dbase/engine_failures.h"
#include "dbase/field_values.h"
#include "dbase/names.h"
#include "dbase/postgres/catalog_store.h"
#include "dbase/postgres/postgres_database.h"
#include "dbase/postgres/postgres_table_def.h"

namespace quandrel::dbase::postgres {
namespace {

constexpr const char* kSource = source::kRecordset;

}  // namespace

TableRecordset::TableRecordset(std::shared_ptr<PostgresDatabase> database,
                               std::shared_ptr<PostgresTableDef> table)
    : database_(std::move(database)),
      table_(std::move(table)),
      tableName_(table_->Name()),
      layout_(table_->fieldList()) {}

PostgresTableDef& TableRecordset::table() {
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

TableRecordset::Row TableRecordset::reshaped(const Row& row, const PostgresTableDef& table) const {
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

size_t TableRecordset::fieldOf(PostgresTableDef& table, std::string_view field) const {
    const int index = table.fieldIndex(field);
    if (index < 0)
        failures::raise(failures::kItemNotFound, kSource, tableName_ + "." + std::string(field));
    return static_cast<size_t>(index);
}

void TableRecordset::AddNew() {
    PostgresTableDef& t = table();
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
    PostgresTableDef& t = table();
    if (!pending_)
        failures::raise(failures::kUpdateWithoutAddNew, kSource, tableName_);
    const size_t index = fieldOf(t, field);
    const FieldDefinition& definition = *t.fields()[index];
    const std::string label = tableName_ + "." + definition.Name();
    if (definition.properties().autoIncrement())
        failures::raise(failures::kFieldNotUpdatable, kSource, label);
    pending_->values[index] = convertForField(definition.Type(), value, label);
    pending_->assigned[index] = true;
}

Variant TableRecordset::FieldValue(std::string_view field) {
    PostgresTableDef& t = table();
    const size_t index = fieldOf(t, field);
    if (pending_)
        return pending_->values[index];
    if (!current_)
        failures::raise(failures::kNoCurrentRecord, kSource, tableName_);
    return current_->values[index];
}

void TableRecordset::Update() {
    PostgresTableDef& t = table();
    if (!pending_)
        failures::raise(failures::kUpdateWithoutAddNew, kSource, tableName_);
    database_->prepareRowWrite();
    Parameters parameters;
    if (t.countedKey())
        parameters.text(counterKey(t.Name()));
    for (size_t i = 0; i < t.fields().size(); ++i) {
        if (pending_->assigned[i] && static_cast<int>(i) != t.keyField())
            parameters.value(pending_->values[i]);
    }
    Result inserted;
    try {
        inserted = database_->connection().run(t.insertSql(pending_->assigned), parameters, kSource,
                                               tableName_, t.fieldNames());
    } catch (...) {
        database_->noticeEndedTransaction();
        throw;
    }
    Row saved = std::move(*pending_);
    pending_.reset();
    if (t.keyField() >= 0 && inserted.rows() > 0)
        saved.values[static_cast<size_t>(t.keyField())] = inserted.value(0, 0);
    saved_ = std::make_shared<const Row>(std::move(saved));
}

void TableRecordset::MoveLast() {
    PostgresTableDef& t = table();
    pending_.reset();
    if (saved_) {
        current_ = saved_;
        return;
    }
    const Result last = database_->connection().run(t.lastRowSql(), kSource, tableName_);
    if (last.rows() == 0)
        failures::raise(failures::kNoCurrentRecord, kSource, tableName_);
    Row row{std::vector<Variant>(t.fields().size()), std::vector<bool>(t.fields().size(), true)};
    for (size_t i = 0; i < t.fields().size(); ++i)
        row.values[i] = last.value(0, static_cast<int>(i));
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

}  // namespace quandrel::dbase::postgres
