// The control's batch when the PostgreSQL session goes away between two files: the file that
// meets the loss is rolled back and gets the one box, the batch stops with the rest untouched
// and listed, and the next press of the button, on a new session, stores each file once.
#include <gtest/gtest.h>

#include <sstream>

#include "common/failure_numbers.h"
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
    void endTheComponentsSession() { ASSERT_GT(testDatabase().endOtherSessions(), 0); }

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

// The session ended by the server (a trigger of the test) while the second file writes to
// `table`: a row of its own, or the catalog row of a new field or relation, whose steps would
// each show their own box. The user gets the intake's one box; the steps' failures go to the
// log.
class LostWithinAFileTest : public LostDatabaseTest,
                            public ::testing::WithParamInterface<const char*> {
  protected:
    // The session ends at the first row written to `table` once the second file's CONTRACT row
    // is in.
    void endSessionInSecondFile(const std::string& table) {
        ASSERT_EQ(
            execute("CREATE FUNCTION end_session() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                    "IF (SELECT count(*) FROM \"CONTRACT\") = 2 THEN "
                    "PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NULL; END $$"),
            "");
        ASSERT_EQ(
            execute("CREATE TRIGGER end_session AFTER INSERT ON " + testing::quotedName(table) +
                    " FOR EACH ROW EXECUTE FUNCTION end_session()"),
            "");
    }
};

TEST_P(LostWithinAFileTest, OneBoxWhicheverStepMeetsTheLoss) {
    const std::string table = GetParam();
    receive("1.xml", polis(1));
    // The second file adds a table, its fields and its relation to CONTRACT.
    receive("2.xml",
            "<?xml version=\"1.0\"?><B><CONTRACT><Dekking><Code>A</Code></Dekking></CONTRACT></B>");
    receive("3.xml", polis(3));
    ASSERT_NO_FATAL_FAILURE(endSessionInSecondFile(table));
    Variant dir = received.string();
    control.InputDirectory(dir);
    list.selectAll();
    boxes().expect("Tryout:0.3.3", 16, "><");
    expectStored((received / "1.xml").string());
    control.cmdQuandrelClick();

    // What libpq says between the parentheses depends on where the session met its end.
    const std::vector<platform::MessageBoxRequest> shown = boxes().shown();
    boxes().clear();
    ASSERT_EQ(shown.size(), 3u);
    const std::string& prompt = shown[2].prompt;
    EXPECT_EQ(shown[2].code, 16);
    EXPECT_EQ(shown[2].title, testing::kIntakeFailureTitle);
    EXPECT_TRUE(
        prompt.starts_with("3153 - De database is tijdens het werk onbereikbaar geworden ("))
        << prompt;
    EXPECT_TRUE(prompt.ends_with(")\r\n\r\n" + (received / "2.xml").string() +
                                 "\r\nHet bestand is niet verwerkt. De verwerking is gestopt: de "
                                 "overige bestanden zijn niet gestart en blijven staan."))
        << prompt;
    EXPECT_NE(prompt.find("server closed the connection unexpectedly"), std::string::npos)
        << prompt;
    if (table != "CONTRACT") {
        EXPECT_NE(messages::alg().log().text().find(": 3153 - De database is tijdens het werk "
                                                    "onbereikbaar geworden ("),
                  std::string::npos)
            << messages::alg().log().text();
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"2.xml", "3.xml"}));
    EXPECT_FALSE(hasTable("Dekking"));

    ASSERT_EQ(execute("DROP TRIGGER end_session ON " + testing::quotedName(table)), "");
    boxes().expect("Tryout:0.3.3", 16, "><");
    expectStored((received / "2.xml").string());
    expectStored((received / "3.xml").string());
    control.cmdQuandrelClick();
    EXPECT_EQ(query("SELECT \"Nr\" FROM \"Polis\" ORDER BY 1"), (Rows{{"1"}, {"3"}}));
    EXPECT_EQ(query("SELECT \"Code\" FROM \"Dekking\""), (Rows{{"A"}}));
    EXPECT_EQ(query("SELECT count(*) FROM \"CONTRACT\""), (Rows{{"3"}}));
    EXPECT_EQ(query("SELECT name FROM \"MSysRelations\" WHERE name = 'CONTRACTDekking'"),
              (Rows{{"CONTRACTDekking"}}));
}

// Nothing runs after the loss: the step that met it logs it once and throws it on, so no later
// step of the file (a second new table, its fields and relation) fails because of it, in a box
// or in the log.
TEST_P(LostWithinAFileTest, TheStepThatMeetsTheLossIsTheLastOfTheFile) {
    const std::string table = GetParam();
    receive("1.xml", polis(1));
    receive("2.xml",
            "<?xml version=\"1.0\"?><B><CONTRACT><Dekking><Code>A</Code></Dekking>"
            "<Clausule><Tekst>B</Tekst></Clausule></CONTRACT></B>");
    ASSERT_NO_FATAL_FAILURE(endSessionInSecondFile(table));
    Variant dir = received.string();
    control.InputDirectory(dir);
    list.selectAll();
    xmlimport::IntakeOutcome lostFile;
    control.onFileDone = [&](const std::string&, const xmlimport::IntakeOutcome& outcome) {
        lostFile = outcome;
    };
    boxes().expect("Tryout:0.3.3", 16, "><");
    expectStored((received / "1.xml").string());
    control.cmdQuandrelClick();
    // The database's failure, not the step's: it names the file, and no element, table or field.
    EXPECT_EQ(lostFile.kind, xmlimport::IntakeOutcome::Kind::DatabaseLost);
    EXPECT_EQ(lostFile.failure.number, quandrel::failures::kDatabaseLost);
    EXPECT_EQ(lostFile.failure.file, (received / "2.xml").string());
    EXPECT_EQ(subjectText(lostFile.failure, false), "");

    const std::vector<platform::MessageBoxRequest> shown = boxes().shown();
    boxes().clear();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_TRUE(shown[2].prompt.starts_with("3153 - ")) << shown[2].prompt;
    const std::string log = messages::alg().log().text();
    EXPECT_EQ(log.find("Clausule"), std::string::npos) << log;
    // Told once, by the last line of the file's steps; only the engine's notices follow it.
    const std::string lost = "3153 - De database is tijdens het werk onbereikbaar geworden (";
    const std::size_t told = log.find(lost);
    ASSERT_NE(told, std::string::npos) << log;
    std::istringstream after(log.substr(log.find('\n', told) + 1));
    for (std::string line; std::getline(after, line);) {
        const bool notice =
            line.empty() || line == "\r" || line.starts_with("Melding van de database: ");
        EXPECT_TRUE(notice) << log;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"2.xml"}));
    EXPECT_FALSE(hasTable("Dekking"));
}

INSTANTIATE_TEST_SUITE_P(Steps, LostWithinAFileTest,
                         ::testing::Values("CONTRACT", "MSysFields", "MSysRelations"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace quandrel::control
