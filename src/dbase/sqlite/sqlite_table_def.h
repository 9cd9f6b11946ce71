// A table definition of the SQLite engine (dbase/engine_table_def.h), with the prepared
// statements that write and read its rows (kept for reuse, forgotten when the table changes).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dbase/engine_table_def.h"
#include "dbase/sqlite/catalog_store.h"
#include "dbase/sqlite/connection.h"

namespace quandrel::dbase::sqlite {

class SqliteDatabase;

class SqliteTableDef final : public EngineTableDef<SqliteTableDef, SqliteDatabase> {
  public:
    // A new, unsaved definition.
    SqliteTableDef(std::weak_ptr<SqliteDatabase> database, std::string name);
    // A table of the catalog.
    static std::shared_ptr<SqliteTableDef> existing(std::weak_ptr<SqliteDatabase> database,
                                                    const TableRecord& record);

    std::shared_ptr<Field> CreateField(const std::string& name, int16_t type,
                                       int32_t size) override;
    std::shared_ptr<Field> FindField(std::string_view name) override;

    // An insert of the fields marked in `assigned`, and the read of the last row.
    Statement& insertStatement(const std::vector<bool>& assigned);
    Statement& lastRowStatement();

    void refresh(const TableRecord& record);

  private:
    void forgetStatements() override;

    std::unordered_map<std::vector<bool>, Statement> inserts_;
    std::optional<Statement> lastRow_;
};

}  // namespace quandrel::dbase::sqlite
