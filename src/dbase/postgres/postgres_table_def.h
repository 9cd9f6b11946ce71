// A table definition of the PostgreSQL engine: a new one collecting its fields until the
// database appends it, or one of the catalog's tables, with the SQL that writes and reads its
// rows (kept for reuse, forgotten when the table changes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbase/definitions.h"
#include "dbase/engine.h"
#include "dbase/names.h"
#include "dbase/postgres/catalog_store.h"

namespace quandrel::dbase::postgres {

class PostgresDatabase;

class PostgresTableDef final : public TableDef {
  public:
    // The fields in column order. A list is never changed: a change of the table's fields
    // makes a new one, so that a recordset can tell and find its fields again by name.
    using FieldList = std::vector<std::shared_ptr<FieldDefinition>>;

    // A new, unsaved definition.
    PostgresTableDef(std::weak_ptr<PostgresDatabase> database, std::string name);
    // A table of the catalog.
    static std::shared_ptr<PostgresTableDef> existing(std::weak_ptr<PostgresDatabase> database,
                                                      const TableRecord& record);

    const std::string& Name() const override { return name_; }
    std::shared_ptr<Field> CreateField(const std::string& name, int16_t type,
                                       int32_t size) override;
    std::shared_ptr<Field> Fields(std::string_view name) override;
    void AppendField(const std::shared_ptr<Field>& field) override;

    bool belongsTo(const PostgresDatabase& database) const;
    bool appended() const { return appended_; }
    // A table that no longer exists (its definition was taken back or dropped elsewhere).
    bool detached() const { return detached_; }
    const FieldList& fields() const { return *fields_; }
    const std::shared_ptr<const FieldList>& fieldList() const { return fields_; }
    const std::vector<std::string>& fieldNames() const { return names_; }
    // The index of the field of that name, or -1.
    int fieldIndex(std::string_view name) const;
    // The index of the auto-increment field, or -1.
    int keyField() const { return keyField_; }
    std::vector<FieldProperties> fieldProperties() const;

    // The insert of the fields marked in `assigned` (answering the key, numbered by the
    // catalog's counter whose key is then the first parameter), and the read of the last row.
    const std::string& insertSql(const std::vector<bool>& assigned);
    bool countedKey() const { return keyField_ >= 0 && countedKey_; }
    const std::string& lastRowSql();

    // Catalog changes, made by the database once they are in the database.
    void markAppended();
    void addAppendedField(std::shared_ptr<FieldDefinition> field);
    void refresh(const TableRecord& record);
    void detach();

  private:
    void setFields(FieldList list);
    void checkUsable() const;
    const std::string& schema() const;

    std::weak_ptr<PostgresDatabase> database_;
    std::string name_;
    std::shared_ptr<const FieldList> fields_ = std::make_shared<FieldList>();
    std::vector<std::string> names_;
    NameMap<size_t> index_;
    int keyField_ = -1;
    bool countedKey_ = true;  // a table the component made
    bool identityAlways_ = false;
    bool appended_ = false;
    bool detached_ = false;
    std::unordered_map<std::vector<bool>, std::string> inserts_;
    std::optional<std::string> lastRow_;
};

}  // namespace quandrel::dbase::postgres
