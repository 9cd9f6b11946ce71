// A writer that must change the schema while another writer is in the middle of its file: the
// writers share the writer lock, so the file gives way, is rolled back and is carried out again
// with the lock for itself, without a box, once the other has ended.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dbase/engine.h"
#include "support/import_fixture.h"

namespace quandrel::testing {
namespace {

class SchemaLockTest : public ImportTest {
  protected:
    SchemaLockTest() : ImportTest(Engine::Postgres) {}
    void SetUp() override {
        if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
            GTEST_SKIP() << why;
        ImportTest::SetUp();
    }
};

TEST_F(SchemaLockTest, AFileThatChangesTheSchemaWaitsForTheOtherWritersFileWithoutABox) {
    // Another importer halfway through its file: a row written, its transaction open.
    apps::OpenedDatabase other = apps::openDatabase(location(), apps::MissingFile::Refuse);
    other.workspace->BeginTrans();
    {
        auto main = other.database->OpenRecordset("Main", dbase::recordset_type::kTable);
        main->AddNew();
        main->SetFieldValue("ElemType", Variant(std::string("CONTRACT")));
        main->Update();
        main->Close();
    }
    std::thread finish([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.workspace->CommitTrans(0);
    });

    const std::string path = receive(
        "a.xml", "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>");
    expectStored(path);
    EXPECT_TRUE(lees(path));
    finish.join();

    // The other's row, and the file's from its second attempt: the first attempt's number was
    // handed out and rolled back with it.
    EXPECT_EQ(query("SELECT \"Id\" FROM \"Main\" ORDER BY \"Id\""), (Rows{{"1"}, {"3"}}));
    EXPECT_EQ(query("SELECT \"Nr\", \"ElemType_Owner\" FROM \"Polis\""), (Rows{{"1", "CONTRACT"}}));
}

}  // namespace
}  // namespace quandrel::testing
