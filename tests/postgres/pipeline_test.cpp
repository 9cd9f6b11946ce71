// Statements sent in one pipeline under a name (Connection::execThenTry) are prepared for the
// session by the first pipeline that sends them, once, and kept whatever becomes of the
// transaction they were prepared in.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "dbase/postgres/connection.h"
#include "support/files.h"
#include "support/test_database.h"

namespace quandrel::testing {
namespace {

using dbase::postgres::Connection;
using dbase::postgres::Parameters;
using dbase::postgres::Result;

class PipelineStatements : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
            GTEST_SKIP() << why;
        server_ = std::make_unique<TestDatabase>(Engine::Postgres, scratch_.path() / "unused");
        connection_ = Connection::open(server_->location(), std::chrono::milliseconds(250));
    }

    // One pipeline: BEGIN, then the attempts; answers what they gave as text, up to the first
    // that failed. The transaction is rolled back afterwards.
    std::vector<std::string> send(const std::vector<Connection::Attempt>& attempts) {
        const std::vector<Result> answered =
            connection_->execThenTry({{"BEGIN", {}}}, attempts, "test");
        std::vector<std::string> values;
        for (const Result& result : answered)
            values.push_back(result.rows() > 0 ? result.text(0, 0) : "");
        connection_->exec("ROLLBACK", "test");
        return values;
    }

    ScratchDir scratch_;
    std::unique_ptr<TestDatabase> server_;
    std::unique_ptr<Connection> connection_;
};

// A named statement twice in its first pipeline, then in later ones: prepared once, each time
// answered by its plan.
TEST_F(PipelineStatements, ANamedStatementIsPreparedOnceHoweverOftenItIsSent) {
    const std::string name = Connection::statementName();
    const auto plusOne = [&](int value) {
        return Connection::Attempt{"SELECT $1::integer + 1", Parameters().integer(value), name};
    };
    EXPECT_EQ(send({plusOne(1), plusOne(2)}), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(send({plusOne(3)}), (std::vector<std::string>{"4"}));
    EXPECT_EQ(send({plusOne(4), plusOne(5)}), (std::vector<std::string>{"5", "6"}));
}

// A statement prepared in a transaction that then failed stays prepared; one whose preparing
// was passed over by a failure before it is prepared by the next pipeline that sends it.
TEST_F(PipelineStatements, WhatAFailedPipelinePreparedIsKeptAndWhatItPassedOverIsNot) {
    const Connection::Attempt refused{"SELECT 1 / $1::integer", Parameters().integer(0)};
    const Connection::Attempt first{"SELECT 'eerste'::text", {}, Connection::statementName()};
    const Connection::Attempt second{"SELECT 'tweede'::text", {}, Connection::statementName()};
    EXPECT_EQ(send({first, refused, second}), (std::vector<std::string>{"eerste"}));
    EXPECT_EQ(send({second, first}), (std::vector<std::string>{"tweede", "eerste"}));
}

}  // namespace
}  // namespace quandrel::testing
