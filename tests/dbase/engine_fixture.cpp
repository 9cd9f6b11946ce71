/*
 * Opens a test database with the engine that the test parameter selects and publishes it through
 * the registry for the length of one test. SetUp creates the TestDatabase, opens it and only then
 * registers the workspace and database; the destructor undoes those steps in the opposite order.
 */
#include "engine_fixture.h"

#include "dbase/registry.h"
#include "dbase/sqlite/sqlite_engine.h"
#include "dbase_support.h"
#ifdef QUANDREL_HAVE_POSTGRES
#include "dbase/postgres/postgres_engine.h"
#endif

namespace quandrel::testing {

OpenedDatabase openEngine(const TestDatabase& testDatabase) {
    if (testDatabase.engine() == Engine::Sqlite) {
        auto [workspace, database] = dbase::sqlite::open(testDatabase.location());
        return {workspace, database};
    }
#ifdef QUANDREL_HAVE_POSTGRES
    dbase::postgres::Options options;
    options.writerWait = options.lockWait;
    auto [workspace, database] = dbase::postgres::open(testDatabase.location(), options);
    return {workspace, database};
#else
    throw std::runtime_error("this build has no PostgreSQL engine");
#endif
}

EngineDbaseTest::EngineDbaseTest() = default;

EngineDbaseTest::~EngineDbaseTest() {
    // The registry is reset first because it was given shared pointers to the same objects.
    // Clearing opened_ then drops the fixture's own references before the database they were
    // opened on goes.
    dbase::resetRegistry();
    opened_ = {};
    testDatabase_.reset();
}

void EngineDbaseTest::SetUp() {
    PlatformTest::SetUp();
    // GTEST_SKIP returns from here, leaving opened_ null, so db() and ws() must not be called in a
    // skipped test.
    if (const std::string why = whyUntestable(engine()); !why.empty())
        GTEST_SKIP() << why;
    testDatabase_ = std::make_unique<TestDatabase>(engine(), dir_ / "test.db");
    opened_ = openEngine(*testDatabase_);
    dbase::registerWorkspace(Variant(std::shared_ptr<Object>(opened_.workspace)));
    dbase::registerDatabase(Variant(std::shared_ptr<Object>(opened_.database)));
}

std::unique_ptr<TestDatabase> EngineDbaseTest::anotherDatabase(const std::string& name) const {
    return std::make_unique<TestDatabase>(engine(), dir_ / name);
}

void EngineDbaseTest::makeTable(const std::string& name,
                                const std::vector<std::tuple<std::string, int, int>>& fields,
                                bool withId) {
    makeTestTable(db(), name, fields, withId);
}

}  // namespace quandrel::testing
