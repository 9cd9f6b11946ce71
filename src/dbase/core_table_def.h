// The table definition of the database core: a new one collecting its fields until the database
// appends it, or one of the catalog's tables. It holds the fields in column order, finds them by
// name, knows its auto-increment field, and keeps the backend's statements for its rows until
// its fields change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/backend.h"
#include "dbase/definitions.h"
#include "dbase/engine.h"
#include "dbase/names.h"
#include "dbase/owning_database.h"

namespace quandrel::dbase {

class CoreTableDef final : public TableDef {
  public:
    // The fields in column order. A list is never changed: a change of the table's fields
    // makes a new one, so that a recordset can tell and find its fields again by name.
    using FieldList = std::vector<std::shared_ptr<FieldDefinition>>;

    // A new, unsaved definition.
    CoreTableDef(std::weak_ptr<OwningDatabase> database, std::string name)
        : database_(std::move(database)), name_(std::move(name)) {}
    // A table of the catalog.
    static std::shared_ptr<CoreTableDef> existing(std::weak_ptr<OwningDatabase> database,
                                                  const TableRecord& record);

    const std::string& Name() const override { return name_; }
    std::shared_ptr<Field> CreateField(const std::string& name, int16_t type,
                                       int32_t size) override;
    std::shared_ptr<Field> Fields(std::string_view name) override;
    std::shared_ptr<Field> FindField(std::string_view name) override;
    void AppendField(const std::shared_ptr<Field>& field) override;
    std::vector<std::shared_ptr<Field>> AllFields() override;

    bool belongsTo(const OwningDatabase& database) const {
        return database_.lock().get() == &database;
    }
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
    // How its key is numbered (backend.h, TableRecord).
    bool countedKey() const { return countedKey_; }
    bool identityAlways() const { return identityAlways_; }
    std::vector<FieldProperties> fieldProperties() const;
    // The names of the fields marked in `assigned` (all when none is given), the key left out
    // unless `withKey`.
    std::vector<std::string_view> columns(const std::vector<bool>* assigned = nullptr,
                                          bool withKey = true) const;

    // Fails as closed when the database is closed or the table no longer exists.
    void checkUsable() const;
    // The backend's statements for the current fields, made at the first use.
    TableStatements& statements();

    // Catalog changes, made by the database once they are stored.
    void markAppended();
    void addAppendedField(std::shared_ptr<FieldDefinition> field);
    void refresh(const TableRecord& record);
    void detach() {
        detached_ = true;
        statements_.reset();
    }

  private:
    void setFields(FieldList list);

    std::weak_ptr<OwningDatabase> database_;
    std::string name_;
    std::shared_ptr<const FieldList> fields_ = std::make_shared<FieldList>();
    NameMap<size_t> index_;
    int keyField_ = -1;
    bool countedKey_ = false;  // a table the component makes numbers its keys itself
    bool identityAlways_ = false;
    bool appended_ = false;
    bool detached_ = false;
    std::unique_ptr<TableStatements> statements_;
};

}  // namespace quandrel::dbase
