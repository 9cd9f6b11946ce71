// The table definition as every engine keeps it: a new one collecting its fields until the
// database appends it, or one of the catalog's tables. It holds the fields in column order, finds
// them by name, and knows its auto-increment field.
//
// An engine derives as `class ItsTableDef : public EngineTableDef<ItsTableDef, ItsDatabase>`,
// adds CreateField and what it keeps for writing and reading rows, and forgets that in
// fieldsChanged() and detach(). The database type provides checkOpen() and
// addField(ItsTableDef&, std::shared_ptr<FieldDefinition>).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/definitions.h"
#include "dbase/engine.h"
#include "dbase/engine_failures.h"
#include "dbase/names.h"

namespace quandrel::dbase {

template <typename TableT, typename DatabaseT>
class EngineTableDef : public TableDef {
  public:
    // The fields in column order. A list is never changed: a change of the table's fields
    // makes a new one, so that a recordset can tell and find its fields again by name.
    using FieldList = std::vector<std::shared_ptr<FieldDefinition>>;

    const std::string& Name() const override { return name_; }
    std::shared_ptr<Field> Fields(std::string_view name) override;
    void AppendField(const std::shared_ptr<Field>& field) override;

    bool belongsTo(const DatabaseT& database) const { return database_.lock().get() == &database; }
    bool appended() const { return appended_; }
    // A table that no longer exists (its definition was taken back or dropped elsewhere).
    bool detached() const { return detached_; }
    const FieldList& fields() const { return *fields_; }
    const std::shared_ptr<const FieldList>& fieldList() const { return fields_; }
    // The index of the field of that name, or -1.
    int fieldIndex(std::string_view name) const {
        auto found = index_.find(name);
        return found == index_.end() ? -1 : static_cast<int>(found->second);
    }
    // The index of the auto-increment field, or -1.
    int keyField() const { return keyField_; }
    std::vector<FieldProperties> fieldProperties() const;

    // Catalog changes, made by the database once they are stored.
    void markAppended();
    void addAppendedField(std::shared_ptr<FieldDefinition> field);
    void detach() {
        detached_ = true;
        forgetStatements();
    }

  protected:
    EngineTableDef(std::weak_ptr<DatabaseT> database, std::string name)
        : database_(std::move(database)), name_(std::move(name)) {}

    // Fails as closed when the database is closed or the table no longer exists.
    void checkUsable() const;
    // Takes the name and fields the catalog holds.
    void refreshFields(const std::string& name, const std::vector<FieldProperties>& fields);
    void setAppended() { appended_ = true; }
    std::shared_ptr<DatabaseT> database() const { return database_.lock(); }

    // What the engine keeps for the former fields (statements, SQL) is no longer valid.
    virtual void forgetStatements() = 0;
    virtual void fieldsChanged() { forgetStatements(); }

  private:
    void setFields(FieldList list);

    std::weak_ptr<DatabaseT> database_;
    std::string name_;
    std::shared_ptr<const FieldList> fields_ = std::make_shared<FieldList>();
    NameMap<size_t> index_;
    int keyField_ = -1;
    bool appended_ = false;
    bool detached_ = false;
};

template <typename TableT, typename DatabaseT>
void EngineTableDef<TableT, DatabaseT>::checkUsable() const {
    auto database = database_.lock();
    if (!database)
        failures::raise(failures::kObjectClosed, source::kTableDef, name_);
    database->checkOpen();
    if (detached_) {
        failures::raise(failures::kObjectClosed, source::kTableDef,
                        name_ + ": de tabel bestaat niet meer");
    }
}

template <typename TableT, typename DatabaseT>
std::shared_ptr<Field> EngineTableDef<TableT, DatabaseT>::Fields(std::string_view name) {
    checkUsable();
    const int index = fieldIndex(name);
    if (index < 0)
        failures::raise(failures::kItemNotFound, source::kTableDef,
                        name_ + "." + std::string(name));
    return fields()[static_cast<size_t>(index)];
}

template <typename TableT, typename DatabaseT>
void EngineTableDef<TableT, DatabaseT>::AppendField(const std::shared_ptr<Field>& field) {
    checkUsable();
    auto definition = std::dynamic_pointer_cast<FieldDefinition>(field);
    if (!definition || definition->frozen()) {
        failures::raise(failures::kInvalidArgument, source::kTableDef,
                        name_ + ": het veld is niet met CreateField gemaakt of al toegevoegd");
    }
    if (appended_) {
        database_.lock()->addField(static_cast<TableT&>(*this), definition);
        return;
    }
    if (fieldIndex(definition->Name()) >= 0)
        failures::raise(failures::kDuplicateField, source::kTableDef, name_ + "." + field->Name());
    FieldList fields = *fields_;
    fields.push_back(std::move(definition));
    setFields(std::move(fields));
}

template <typename TableT, typename DatabaseT>
std::vector<FieldProperties> EngineTableDef<TableT, DatabaseT>::fieldProperties() const {
    std::vector<FieldProperties> properties;
    for (const auto& field : fields())
        properties.push_back(field->properties());
    return properties;
}

template <typename TableT, typename DatabaseT>
void EngineTableDef<TableT, DatabaseT>::markAppended() {
    appended_ = true;
    for (const auto& field : fields())
        field->freeze();
}

template <typename TableT, typename DatabaseT>
void EngineTableDef<TableT, DatabaseT>::addAppendedField(std::shared_ptr<FieldDefinition> field) {
    field->freeze();
    FieldList fields = *fields_;
    fields.push_back(std::move(field));
    setFields(std::move(fields));
}

template <typename TableT, typename DatabaseT>
void EngineTableDef<TableT, DatabaseT>::refreshFields(
    const std::string& name, const std::vector<FieldProperties>& properties) {
    FieldList fields;
    for (const auto& field : properties)
        fields.push_back(FieldDefinition::existing(field));
    name_ = name;
    setFields(std::move(fields));
}

template <typename TableT, typename DatabaseT>
void EngineTableDef<TableT, DatabaseT>::setFields(FieldList list) {
    fields_ = std::make_shared<const FieldList>(std::move(list));
    index_.clear();
    keyField_ = -1;
    for (size_t i = 0; i < fields().size(); ++i) {
        index_.emplace(fields()[i]->Name(), i);
        if (fields()[i]->properties().autoIncrement() && keyField_ < 0)
            keyField_ = static_cast<int>(i);
    }
    fieldsChanged();
}

}  // namespace quandrel::dbase
