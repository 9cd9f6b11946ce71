// The catalog's statements on a server connection (dbase/backend.h's CatalogStatement). One that
// runs at every file is prepared on the server once for the session, under a name kept for its
// SQL, so that a statement made again is not prepared again. One may be answered ahead: sent
// along in the pipeline that begins a write transaction, its answer is what its next run with
// the same values reads, once.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "dbase/backend.h"
#include "dbase/postgres/connection.h"

namespace quandrel::dbase::postgres {

class CatalogStatements {
  public:
    explicit CatalogStatements(Connection& connection) : connection_(connection) {}

    std::unique_ptr<CatalogStatement> prepare(const std::string& sql, const char* source,
                                              StatementUse use);

    // `statement` (made here, its values bound) as an attempt to send along in a pipeline: its
    // prepared form when the session has it, else its SQL.
    Connection::Attempt along(const CatalogStatement& statement) const;
    // What it answered there.
    void answered(const CatalogStatement& statement, Result rows);
    // The answers not read yet are dropped: their transaction ended.
    void forgetAnswers() { answers_.clear(); }
    // The answer of a statement run with `parameters`, taken; nothing when there is none.
    std::optional<Result> takeAnswer(const std::string& name, const Parameters& parameters);

    Connection& connection() { return connection_; }
    // The name the statement of `sql` is prepared under.
    const std::string& nameOf(const std::string& sql);

  private:
    struct Answer {
        std::string name;
        Parameters parameters;
        Result rows;
    };

    Connection& connection_;
    std::unordered_map<std::string, std::string> names_;  // by SQL
    std::vector<Answer> answers_;
};

}  // namespace quandrel::dbase::postgres
