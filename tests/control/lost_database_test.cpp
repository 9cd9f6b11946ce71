// The control's batch when the PostgreSQL session goes away between two files: the file that
// meets the loss is rolled back and gets the one box, the batch stops with the rest untouched
// and listed, and the next press of the button, on a new session, stores each file once.
#include <gtest/gtest.h>

#include "control/upload_data.h"
#include "messages/alg.h"
#include "support/import_fixture.h"

namespace quandrel::control {
namespace {

using testing::Rows;
namespace fs = std::filesystem;

std::string polis(int number) {
    return "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>" + std::to_string(number) +
           "</Nr></Polis></CONTRACT></B>";
}

class LostDatabaseTest : public testing::ImportTest {
  protected:
    LostDatabaseTest() : ImportTest(testing::Engine::Postgres), control(list) {}
    void SetUp() override {
        ImportTest::SetUp();
        if (IsSkipped())
            return;
        Variant ws = std::static_pointer_cast<Object>(database.workspace);
        Variant db = std::static_pointer_cast<Object>(database.database);
        control.SetWS(ws);
        control.SetDatabase(db);
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : list.entries())
            names.push_back(e.text);
        return names;
    }
    // Ends the component's session from another one, as an administrator or a restarted
    // server would, and waits until it is gone.
    void endTheComponentsSession() {
        ASSERT_EQ(execute("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE "
                          "datname = current_database() AND pid <> pg_backend_pid()"),
                  "");
    }

    FileListModel list;
    UploadData control;
};

TEST_F(LostDatabaseTest, ASessionEndedBetweenFilesStopsTheBatchWithOneBox) {
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) {
        names.push_back(std::to_string(i) + ".xml");
        receive(names.back(), polis(i));
    }
    Variant dir = received.string();
    control.InputDirectory(dir);
    list.selectAll();
    int done = 0;
    control.onFileDone = [&](const std::string&, const xmlimport::IntakeOutcome&) {
        if (++done == 1)
            endTheComponentsSession();
    };
    boxes().expect("Tryout:0.3.3", 16, "><");
    expectStored((received / "1.xml").string());
    boxes().expect(
        "3153 - De database is tijdens het werk onbereikbaar geworden ("
        "FATAL: terminating connection due to administrator command server closed the "
        "connection unexpectedly This probably means the server terminated abnormally "
        "before or while processing the request.)\r\n\r\n" +
            (received / "2.xml").string() +
            "\r\nHet bestand is niet verwerkt. De verwerking is gestopt: de overige "
            "bestanden zijn niet gestart en blijven staan.",
        16, testing::kIntakeFailureTitle);
    control.cmdQuandrelClick();
    EXPECT_EQ(done, 2) << "no file after the one that met the loss was tried";
    EXPECT_EQ(entries(), (std::vector<std::string>{"2.xml", "3.xml", "4.xml", "5.xml"}));
    for (int i = 2; i <= 5; ++i)
        EXPECT_EQ(testing::readFile(received / names[i - 1]), polis(i));
    EXPECT_TRUE(fs::exists(processed / "1.xml"));
    EXPECT_FALSE(fs::exists(processed / "2.xml")) << "the copy of a file not stored is taken back";
    EXPECT_EQ(query("SELECT \"Nr\" FROM \"Polis\""), (Rows{{"1"}}));

    // The rollback had the session again: the next batch stores the rest, each once.
    boxes().expect("Tryout:0.3.3", 16, "><");
    for (int i = 2; i <= 5; ++i)
        expectStored((received / names[i - 1]).string());
    control.cmdQuandrelClick();
    EXPECT_EQ(list.entryCount(), 0);
    EXPECT_EQ(query("SELECT \"Nr\", count(*) FROM \"Polis\" GROUP BY 1 ORDER BY 1"),
              (Rows{{"1", "1"}, {"2", "1"}, {"3", "1"}, {"4", "1"}, {"5", "1"}}));
    EXPECT_EQ(query("SELECT count(*) FROM \"CONTRACT\""), (Rows{{"5"}}));
    EXPECT_EQ(query("SELECT count(*) FROM \"Main\""), (Rows{{"5"}}));
}

}  // namespace
}  // namespace quandrel::control
