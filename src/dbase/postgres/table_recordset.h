// A table-type recordset of the PostgreSQL engine (dbase/engine_table_recordset.h): it inserts
// with the fields that were set and reads back the key the row was numbered with.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "dbase/engine_table_recordset.h"
#include "dbase/postgres/postgres_table_def.h"

namespace quandrel::dbase::postgres {

class PostgresDatabase;

class TableRecordset final : public EngineTableRecordset<PostgresDatabase, PostgresTableDef> {
  public:
    TableRecordset(std::shared_ptr<PostgresDatabase> database,
                   std::shared_ptr<PostgresTableDef> table);

  private:
    std::optional<Variant> insertRow(PostgresTableDef& table, const Row& row) override;
    std::optional<std::vector<Variant>> readLastRow(PostgresTableDef& table) override;
};

}  // namespace quandrel::dbase::postgres
