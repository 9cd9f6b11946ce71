// A table definition of the SQLite engine: a new one collecting its fields until the database
// appends it, or one of the catalog's tables, with the prepared statements that write and read
// its rows (kept for reuse, forgotten when the table changes).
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
#include "dbase/sqlite/catalog_store.h"
#include "dbase/sqlite/connection.h"

namespace quandrel::dbase::sqlite {

class SqliteDatabase;

class SqliteTableDef final : public TableDef {
  public:
    // The fields in column order. A list is never changed: a change of the table's fields
    // makes a new one, so that a recordset can tell and find its fields again by name.
    using FieldList = std::vector<std::shared_ptr<FieldDefinition>>;

    // A new, unsaved definition.
    SqliteTableDef(std::weak_ptr<SqliteDatabase> database, std::string name);
    // A table of the catalog.
    static std::shared_ptr<SqliteTableDef> existing(std::weak_ptr<SqliteDatabase> database,
                                                    const TableRecord& record);

    const std::string& Name() const override { return name_; }
    std::shared_ptr<Field> CreateField(const std::string& name, int16_t type,
                                       int32_t size) override;
    std::shared_ptr<Field> Fields(std::string_view name) override;
    std::shared_ptr<Field> FindField(std::string_view name) override;
    void AppendField(const std::shared_ptr<Field>& field) override;

    bool belongsTo(const SqliteDatabase& database) const;
    bool appended() const { return appended_; }
    // A table that no longer exists (its definition was taken back or dropped elsewhere).
    bool detached() const { return detached_; }
    const FieldList& fields() const { return *fields_; }
    const std::shared_ptr<const FieldList>& fieldList() const { return fields_; }
    // The index of the field of that name, or -1.
    int fieldIndex(std::string_view name) const;
    // The index of the auto-increment field, or -1.
    int keyField() const { return keyField_; }
    std::vector<FieldProperties> fieldProperties() const;

    // An insert of the fields marked in `assigned`, and the read of the last row.
    Statement& insertStatement(const std::vector<bool>& assigned);
    Statement& lastRowStatement();

    // Catalog changes, made by the database once they are in the file.
    void markAppended();
    void addAppendedField(std::shared_ptr<FieldDefinition> field);
    void refresh(const TableRecord& record);
    void detach();

  private:
    void setFields(FieldList list);
    void checkUsable() const;

    std::weak_ptr<SqliteDatabase> database_;
    std::string name_;
    std::shared_ptr<const FieldList> fields_ = std::make_shared<FieldList>();
    NameMap<size_t> index_;
    int keyField_ = -1;
    bool appended_ = false;
    bool detached_ = false;
    std::unordered_map<std::vector<bool>, Statement> inserts_;
    std::optional<Statement> lastRow_;
};

}  // namespace quandrel::dbase::sqlite
