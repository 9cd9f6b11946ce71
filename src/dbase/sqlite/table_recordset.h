// A table-type recordset of the SQLite engine (dbase/engine_table_recordset.h): it inserts with
// the table's prepared insert for the fields that were set, and the Id is SQLite's own number
// of the row just inserted.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "dbase/engine_table_recordset.h"
#include "dbase/sqlite/sqlite_table_def.h"

namespace quandrel::dbase::sqlite {

class SqliteDatabase;

class TableRecordset final : public EngineTableRecordset<SqliteDatabase, SqliteTableDef> {
  public:
    TableRecordset(std::shared_ptr<SqliteDatabase> database, std::shared_ptr<SqliteTableDef> table);

  private:
    std::optional<Variant> insertRow(SqliteTableDef& table, const Row& row) override;
    std::optional<std::vector<Variant>> readLastRow(SqliteTableDef& table) override;
};

}  // namespace quandrel::dbase::sqlite
