/*
 * Keeps a table's field list, name index and key position in step, and decides whether a new field
 * is added in memory or through the database. Each new list passes through setFields, which
 * replaces the old list instead of editing it and drops the cached statements. Recordsets notice
 * the change by comparing list pointers.
 */
#include "dbase/core_table_def.h"

#include "dbase/engine_failures.h"

namespace quandrel::dbase {

std::shared_ptr<CoreTableDef> CoreTableDef::existing(std::weak_ptr<OwningDatabase> database,
                                                     const TableRecord& record) {
    auto table = std::make_shared<CoreTableDef>(std::move(database), record.name);
    table->appended_ = true;
    table->refresh(record);
    return table;
}

// database_ is a weak pointer, so a definition does not keep its database alive. A database that
// is already gone is reported like a closed one.
void CoreTableDef::checkUsable() const {
    auto database = database_.lock();
    if (!database)
        failures::raise(failures::kObjectClosed, source::kTableDef, name_);
    database->checkOpen();
    if (detached_) {
        failures::raise(failures::kObjectClosed, source::kTableDef,
                        name_ + ": de tabel bestaat niet meer");
    }
}

std::shared_ptr<Field> CoreTableDef::CreateField(const std::string& name, int16_t type,
                                                 int32_t size) {
    checkUsable();
    database_.lock()->backend().checkName(name, source::kField);
    return FieldDefinition::create(name, type, size);
}

std::shared_ptr<Field> CoreTableDef::Fields(std::string_view name) {
    auto field = FindField(name);
    if (!field)
        failures::raise(failures::kItemNotFound, source::kTableDef,
                        name_ + "." + std::string(name));
    return field;
}

std::shared_ptr<Field> CoreTableDef::FindField(std::string_view name) {
    checkUsable();
    const int index = fieldIndex(name);
    return index < 0 ? nullptr : fields()[static_cast<size_t>(index)];
}

std::vector<std::shared_ptr<Field>> CoreTableDef::AllFields() {
    checkUsable();
    return {fields().begin(), fields().end()};
}

// A new definition takes the field into its own list; an appended table hands it to the database.
// Fields are frozen once their table is appended, so they cannot be added to a second one. Before
// that, adding the same field twice is caught by its name.
void CoreTableDef::AppendField(const std::shared_ptr<Field>& field) {
    checkUsable();
    auto definition = std::dynamic_pointer_cast<FieldDefinition>(field);
    if (!definition || definition->frozen()) {
        failures::raise(failures::kInvalidArgument, source::kTableDef,
                        name_ + ": het veld is niet met CreateField gemaakt of al toegevoegd");
    }
    if (appended_) {
        database_.lock()->addField(*this, definition);
        return;
    }
    if (fieldIndex(definition->Name()) >= 0)
        failures::raise(failures::kDuplicateField, source::kTableDef, name_ + "." + field->Name());
    FieldList fields = *fields_;
    fields.push_back(std::move(definition));
    setFields(std::move(fields));
}

std::vector<FieldProperties> CoreTableDef::fieldProperties() const {
    std::vector<FieldProperties> properties;
    for (const auto& field : fields())
        properties.push_back(field->properties());
    return properties;
}

// With fields Id, Name, Age, key index 0, flags false, true, true and withKey false, the result is
// Name, Age. When given, `assigned` must have an entry for each field.
std::vector<std::string_view> CoreTableDef::columns(const std::vector<bool>* assigned,
                                                    bool withKey) const {
    std::vector<std::string_view> names;
    for (size_t i = 0; i < fields().size(); ++i) {
        if ((!assigned || (*assigned)[i]) && (withKey || static_cast<int>(i) != keyField_))
            names.push_back(fields()[i]->Name());
    }
    return names;
}

// The reference is good until the fields change or the table is detached, as both drop the
// statements; fetch it again for each use.
TableStatements& CoreTableDef::statements() {
    if (!statements_)
        statements_ = database_.lock()->backend().tableStatements(*this);
    return *statements_;
}

void CoreTableDef::markAppended() {
    appended_ = true;
    for (const auto& field : fields())
        field->freeze();
}

void CoreTableDef::addAppendedField(std::shared_ptr<FieldDefinition> field) {
    field->freeze();
    FieldList fields = *fields_;
    fields.push_back(std::move(field));
    setFields(std::move(fields));
}

// Makes a new list even when the fields are the same, so recordsets lay out their rows again at
// their next use; matching by name keeps the values.
void CoreTableDef::refresh(const TableRecord& record) {
    FieldList fields;
    for (const auto& field : record.fields)
        fields.push_back(FieldDefinition::existing(field));
    name_ = record.name;
    countedKey_ = record.countedKey;
    identityAlways_ = record.identityAlways;
    setFields(std::move(fields));
}

void CoreTableDef::setFields(FieldList list) {
    fields_ = std::make_shared<const FieldList>(std::move(list));
    index_.clear();
    keyField_ = -1;
    // The first of several auto-increment fields becomes the key, and emplace likewise keeps the
    // first index if a name occurs twice.
    for (size_t i = 0; i < fields().size(); ++i) {
        index_.emplace(fields()[i]->Name(), i);
        if (fields()[i]->properties().autoIncrement() && keyField_ < 0)
            keyField_ = static_cast<int>(i);
    }
    statements_.reset();
}

}  // namespace quandrel::dbase
