/*
 * Runs the catalog's SQL on one connection, and reads an answer obtained ahead instead when there
 * is one. Values are bound in order, then step, run, send or runWithNext uses them; all but step
 * leave the statement reset for the next values. For an answer ahead, along hands the bound
 * statement to a pipeline and answered stores what came back under the statement's name and
 * values. step looks there first, through takeAnswer, and executes when nothing matches.
 */
#include "dbase/postgres/catalog_statements.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace quandrel::dbase::postgres {
namespace {

// Compares the values as the text they are sent in. A null pointer equals only another null
// pointer, so a null and an empty text stay different; lists of different lengths are never equal.
bool sameValues(const Parameters& a, const Parameters& b) {
    const std::vector<const char*> first = a.pointers();
    const std::vector<const char*> second = b.pointers();
    return std::equal(
        first.begin(), first.end(), second.begin(), second.end(),
        [](const char* x, const char* y) { return x && y ? std::strcmp(x, y) == 0 : x == y; });
}

// Holds references to the CatalogStatements that made it and to a name stored there, so it must
// not outlive that object.
class ServerStatement final : public CatalogStatement {
  public:
    ServerStatement(CatalogStatements& statements, std::string sql, const char* source,
                    StatementUse use)
        : statements_(statements),
          sql_(std::move(sql)),
          name_(statements.nameOf(sql_)),
          source_(source),
          use_(use) {}

    // The values go in order: $1 first.
    void bindNull(int index) override { next(index).null(); }
    void bindInteger(int index, int64_t value) override { next(index).integer(value); }
    void bindBoolean(int index, bool value) override { next(index).boolean(value); }
    void bindText(int index, std::string_view text) override { next(index).text(text); }
    void bindValue(int index, const Variant& value) override { next(index).value(value); }

    bool step(std::string_view subject) override {
        if (!rows_) {
            // The first step after a reset gets the whole result; later steps only move through
            // it. A result of two rows gives true, true, false, with row_ at 0, 1 and 2.
            rows_ = statements_.takeAnswer(name_, parameters_);
            if (!rows_)
                rows_ = execute(subject);
            row_ = -1;
        }
        return ++row_ < rows_->rows();
    }
    void run(std::string_view subject) override {
        execute(subject);
        reset();
    }
    // Within a transaction it goes to the server with the commit: nothing waits for its answer.
    void send() override {
        Connection& connection = statements_.connection();
        if (connection.inTransaction())
            connection.queueRow(name_, sql_, std::move(parameters_), source_, {});
        else
            connection.runPrepared(name_, sql_, parameters_, source_);
        // The queued branch has moved the parameters away; the reset puts an empty set in their
        // place, so the next binding starts at $1 again.
        reset();
    }
    void runWithNext(std::string_view subject) override {
        Connection& connection = statements_.connection();
        // Outside a transaction there is no later commit to carry the statement, so it runs at
        // once.
        if (!connection.inTransaction()) {
            run(subject);
            return;
        }
        connection.queueStatement(sql_, std::move(parameters_), source_, subject);
        reset();
    }
    void reset() noexcept override {
        parameters_ = Parameters();
        rows_.reset();
    }

    bool isNull(int column) const override { return rows_->isNull(row_, column); }
    int64_t integer(int column) const override { return rows_->integer(row_, column); }
    bool boolean(int column) const override { return rows_->boolean(row_, column); }
    std::string text(int column) const override { return rows_->text(row_, column); }
    Variant value(int column) const override { return rows_->value(row_, column); }

    const std::string& sql() const { return sql_; }
    const std::string& name() const { return name_; }
    const Parameters& parameters() const { return parameters_; }

  private:
    Parameters& next([[maybe_unused]] int index) {
        // Parameters are appended, so the index is a check and not a position: with two values
        // bound, only index 3 is accepted. Without assertions the index is unused.
        assert(index == parameters_.count() + 1);
        return parameters_;
    }
    Result execute(std::string_view subject) {
        Connection& connection = statements_.connection();
        if (use_ == StatementUse::EveryFile)
            return connection.runPrepared(name_, sql_, parameters_, source_, subject);
        return connection.run(sql_, parameters_, source_, subject);
    }

    CatalogStatements& statements_;
    // Declared before name_, which is initialised from it.
    const std::string sql_;
    const std::string& name_;
    const char* source_;
    const StatementUse use_;
    Parameters parameters_;
    std::optional<Result> rows_;  // once run
    int row_ = -1;
};

const ServerStatement& serverStatement(const CatalogStatement& statement) {
    // Unchecked: the statement must have come from prepare.
    return static_cast<const ServerStatement&>(statement);
}

}  // namespace

std::unique_ptr<CatalogStatement> CatalogStatements::prepare(const std::string& sql,
                                                             const char* source, StatementUse use) {
    return std::make_unique<ServerStatement>(*this, sql, source, use);
}

const std::string& CatalogStatements::nameOf(const std::string& sql) {
    auto found = names_.find(sql);
    // Callers keep the reference returned here. An unordered_map does not move its elements when
    // it grows, and no name is erased, so it stays valid.
    if (found == names_.end())
        found = names_.emplace(sql, Connection::statementName()).first;
    return found->second;
}

Connection::Attempt CatalogStatements::along(const CatalogStatement& statement) const {
    const ServerStatement& server = serverStatement(statement);
    // Prepared for the session, if it is not yet: the statements sent along run at every file.
    return {server.sql(), server.parameters(), server.name()};
}

void CatalogStatements::answered(const CatalogStatement& statement, Result rows) {
    const ServerStatement& server = serverStatement(statement);
    answers_.push_back({server.name(), server.parameters(), std::move(rows)});
}

std::optional<Result> CatalogStatements::takeAnswer(const std::string& name,
                                                    const Parameters& parameters) {
    auto found = std::find_if(answers_.begin(), answers_.end(), [&](const Answer& answer) {
        return answer.name == name && sameValues(answer.parameters, parameters);
    });
    if (found == answers_.end())
        return std::nullopt;
    // Moved out before the erase, which would destroy it; once erased, the same run asks the
    // server again.
    std::optional<Result> rows = std::move(found->rows);
    answers_.erase(found);
    return rows;
}

}  // namespace quandrel::dbase::postgres
