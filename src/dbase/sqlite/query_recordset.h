// A read-only recordset of the SQLite engine on a query: one SELECT statement of the host's,
// or all rows of a table. It may read the component's tables only: the engine's catalog and
// SQLite's own tables are out of its reach, and a statement that would change anything is
// refused.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dbase/engine.h"
#include "dbase/sqlite/connection.h"

namespace quandrel::dbase::sqlite {

class SqliteDatabase;

class QueryRecordset final : public Recordset {
  public:
    // Prepares `sql` and stands on its first row, if any. `subject` names it in failures.
    static std::shared_ptr<QueryRecordset> open(std::shared_ptr<SqliteDatabase> database,
                                                const std::string& sql, std::string subject);

    void AddNew() override;
    void SetFieldValue(std::string_view field, const Variant& value) override;
    Variant FieldValue(std::string_view field) override;
    void Update() override;
    void MoveLast() override;
    void Close() override;

  private:
    QueryRecordset(std::shared_ptr<SqliteDatabase> database, Statement statement,
                   std::string subject);
    void checkOpen() const;
    [[noreturn]] void refuseChange() const;
    // Reads rows from the start up to the first (`toLast` false) or the last one.
    void readRows(bool toLast);

    std::shared_ptr<SqliteDatabase> database_;
    Statement statement_;
    std::string subject_;
    std::vector<std::string> columns_;
    std::optional<std::vector<Variant>> current_;
    bool closed_ = false;
};

}  // namespace quandrel::dbase::sqlite
