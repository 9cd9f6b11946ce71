// A table definition of the PostgreSQL engine (dbase/engine_table_def.h), with the SQL that
// writes and reads its rows (kept for reuse, forgotten when the table changes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbase/engine_table_def.h"
#include "dbase/postgres/catalog_store.h"

namespace quandrel::dbase::postgres {

class PostgresDatabase;

class PostgresTableDef final : public EngineTableDef<PostgresTableDef, PostgresDatabase> {
  public:
    // A new, unsaved definition.
    PostgresTableDef(std::weak_ptr<PostgresDatabase> database, std::string name);
    // A table of the catalog.
    static std::shared_ptr<PostgresTableDef> existing(std::weak_ptr<PostgresDatabase> database,
                                                      const TableRecord& record);

    std::shared_ptr<Field> CreateField(const std::string& name, int16_t type,
                                       int32_t size) override;

    const std::vector<std::string>& fieldNames() const { return names_; }

    // The insert of the fields marked in `assigned` (answering the key, numbered by the
    // catalog's counter whose key is then the first parameter), and the read of the last row.
    const std::string& insertSql(const std::vector<bool>& assigned);
    bool countedKey() const { return keyField() >= 0 && countedKey_; }
    const std::string& lastRowSql();

    void refresh(const TableRecord& record);

  private:
    void fieldsChanged() override;
    void forgetStatements() override;
    const std::string& schema() const;

    std::vector<std::string> names_;
    bool countedKey_ = true;  // a table the component made
    bool identityAlways_ = false;
    std::unordered_map<std::vector<bool>, std::string> inserts_;
    std::optional<std::string> lastRow_;
};

}  // namespace quandrel::dbase::postgres
