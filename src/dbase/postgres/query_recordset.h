// A read-only recordset of the PostgreSQL engine on a query: one SELECT statement of the
// host's, or all rows of a table. The statement runs in a read-only part of the transaction
// that is taken back afterwards, so it can change nothing; a statement that reads the engine's
// catalog tables is refused as if they were not there.
#pragma once

#include <memory>
#include <string>

#include "dbase/engine.h"
#include "dbase/postgres/connection.h"

namespace quandrel::dbase::postgres {

class PostgresDatabase;

class QueryRecordset final : public Recordset {
  public:
    // Runs `sql` and stands on its first row, if any. `subject` names it in failures.
    static std::shared_ptr<QueryRecordset> open(std::shared_ptr<PostgresDatabase> database,
                                                const std::string& sql, std::string subject);

    void AddNew() override;
    void SetFieldValue(std::string_view field, const Variant& value) override;
    Variant FieldValue(std::string_view field) override;
    void Update() override;
    void MoveLast() override;
    void Close() override;

  private:
    QueryRecordset(std::shared_ptr<PostgresDatabase> database, Result rows, std::string subject);
    void checkOpen() const;
    [[noreturn]] void refuseChange() const;

    std::shared_ptr<PostgresDatabase> database_;
    Result rows_;
    std::string subject_;
    int current_ = -1;  // the row stood on; -1: none
    bool closed_ = false;
};

}  // namespace quandrel::dbase::postgres
