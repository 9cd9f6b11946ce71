// Claims of names among the sessions of one database (Database::ClaimName), on both engines:
// one session at a time holds a name, whatever its transactions do, and lets go when the claim
// goes. A claim of a process that is killed is let go with it: the shared-inbox tests (crash/)
// kill an importer and a last run stores the file it was working on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "dbase/sqlite/sqlite_engine.h"
#include "engine_fixture.h"

namespace quandrel::testing {
namespace {

using NameClaimTest = EngineDbaseTest;

TEST_P(NameClaimTest, OneSessionAtATimeHoldsAName) {
    const OpenedDatabase other = reopen();
    std::unique_ptr<dbase::NameClaim> held = db().ClaimName("a.xml|size=1");
    ASSERT_TRUE(held);
    EXPECT_FALSE(other.database->ClaimName("a.xml|size=1")) << "held by the first session";
    EXPECT_TRUE(other.database->ClaimName("a.xml|size=2")) << "another name is free";

    // Transactions do not touch a claim: it outlives a rollback and a commit.
    ws().BeginTrans();
    makeTable("Persoon", {{"Naam", dbase::field_type::kText, 10}});
    ws().Rollback();
    ws().BeginTrans();
    makeTable("Persoon", {{"Naam", dbase::field_type::kText, 10}});
    ws().CommitTrans(0);
    EXPECT_FALSE(other.database->ClaimName("a.xml|size=1"));

    held.reset();
    // On a server the claim is let go with the session's next exchange.
    EXPECT_TRUE(db().ClaimName("b.xml|size=1"));
    EXPECT_TRUE(other.database->ClaimName("a.xml|size=1")) << "let go with the claim";
}

INSTANTIATE_TEST_SUITE_P(Engines, NameClaimTest, allEngines(), engineName);

TEST(SqliteClaimFile, IsMadeWithTheDatabasesPermissions) {
    const ScratchDir dir;
    const std::filesystem::path file = dir / "gedeeld.db";
    auto opened = dbase::sqlite::open(file.string());
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
    const mode_t before = ::umask(022);
    const std::unique_ptr<dbase::NameClaim> claim = opened.database->ClaimName("c.xml");
    ::umask(before);
    ASSERT_TRUE(claim);
    struct stat claims {};
    ASSERT_EQ(::stat((file.string() + "-claims").c_str(), &claims), 0);
    EXPECT_EQ(claims.st_mode & 0777, 0660u) << "a user who may write the database may claim";
    const auto files = opened.database->LocalFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), file.string() + "-claims"), files.end())
        << "no processed copy may land on it";
}

// How many descriptors of this process lead to the file at `path`.
int openDescriptorsOf(const std::filesystem::path& path) {
    const std::filesystem::path file = std::filesystem::canonical(path);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == file)
            ++count;
    }
    return count;
}

// A session keeps one description of the claims file for all its claims, and the kernel lets
// one description lock a byte twice: the session itself must refuse a name it holds, and a
// refusal must neither let go of the claim it met nor keep the name from the next claim.
TEST(SqliteClaimFile, ASessionRefusesANameItHoldsItself) {
    const ScratchDir dir;
    const std::filesystem::path file = dir / "gedeeld.db";
    auto session = dbase::sqlite::open(file.string());
    auto other = dbase::sqlite::open(file.string());
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<dbase::NameClaim> held = session.database->ClaimName("a.xml|size=1");
        ASSERT_TRUE(held) << "a claim let go before is free again";
        EXPECT_FALSE(session.database->ClaimName("a.xml|size=1")) << "held by this session";
        EXPECT_FALSE(other.database->ClaimName("a.xml|size=1")) << "still held after the refusal";
        std::unique_ptr<dbase::NameClaim> second = session.database->ClaimName("b.xml|size=1");
        EXPECT_TRUE(second) << "another name beside it";
        EXPECT_EQ(openDescriptorsOf(file.string() + "-claims"), 2)
            << "one description a session, kept for all its claims";
        held.reset();
        EXPECT_FALSE(other.database->ClaimName("b.xml|size=1")) << "still held when the other goes";
    }
    // A claim outlives the session that made it, and holds its name until it goes.
    std::unique_ptr<dbase::NameClaim> kept = session.database->ClaimName("c.xml|size=1");
    ASSERT_TRUE(kept);
    const std::string claims = file.string() + "-claims";
    session.database->Close();
    EXPECT_FALSE(other.database->ClaimName("c.xml|size=1")) << "held past its session";
    EXPECT_EQ(openDescriptorsOf(claims), 2) << "kept for the claim that outlives its session";
    kept.reset();
    EXPECT_EQ(openDescriptorsOf(claims), 1) << "let go with the session's last claim";
    EXPECT_TRUE(other.database->ClaimName("c.xml|size=1")) << "let go with the claim";
}

TEST(SqliteInMemoryClaims, AreTheDatabasesOwnAndLetGoWithTheClaim) {
    // A database without a file has no claims file: its claims live in the process.
    auto first = dbase::sqlite::openInMemory();
    auto second = dbase::sqlite::openInMemory();
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        std::unique_ptr<dbase::NameClaim> held = first.database->ClaimName("a.xml|size=1");
        ASSERT_TRUE(held) << "a claim let go before is free again";
        EXPECT_FALSE(first.database->ClaimName("a.xml|size=1")) << "held";
        EXPECT_TRUE(second.database->ClaimName("a.xml|size=1")) << "another database's name";
    }
}

}  // namespace
}  // namespace quandrel::testing
