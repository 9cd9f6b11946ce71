// quandrel-upload plan and schema as a user runs them: real processes on real directories and
// databases of both engines. A plan must tell exactly what the run after it does, and leave the
// database and both directories as they were.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "support/failing_files.h"
#include "support/files.h"
#include "support/other_writer.h"
#include "support/test_database.h"
#include "support/upload_program.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

using Outcome = ProgramOutcome;

// Runs the program with these arguments, standard input from /dev/null.
Outcome upload(const std::vector<std::string>& arguments, const fs::path& scratch) {
    return runUploadProgram(arguments, scratch);
}

// Every file below a directory with its bytes, and every directory (as "name/").
std::map<std::string, std::string> tree(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        if (entry.is_directory())
            files[name + "/"] = "";
        else
            files[name] = readFile(entry.path());
    }
    return files;
}

const fs::path kSamples = fs::path(QUANDREL_SOURCE_DIR) / "examples" / "ontvangen";

// The tables, fields and relations the sample files make, as the schema command must show them.
struct ExpectedTable {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;  // name, type
    int64_t rows;
};
const std::vector<std::pair<std::string, std::string>> kKeys = {
    {"Id", "Long"}, {"Id_Owner", "Long"}, {"ElemType", "Text(24)"}, {"ElemType_Owner", "Text(24)"}};
std::vector<std::pair<std::string, std::string>> keysAnd(
    std::vector<std::pair<std::string, std::string>> leaves) {
    auto fields = kKeys;
    fields.insert(fields.end(), leaves.begin(), leaves.end());
    return fields;
}
const std::vector<ExpectedTable> kSampleTables = {
    {"Main", {{"Id", "Long"}, {"ElemType", "Text(24)"}}, 3},
    {"CONTRACT", kKeys, 2},
    {"PAKKET", kKeys, 1},
    {"Adres", keysAnd({{"Straat", "Text(255)"}, {"Plaats", "Text(255)"}}), 1},
    {"Persoon", keysAnd({{"Naam", "Text(255)"}}), 2},
    {"Polis", keysAnd({{"Nummer", "Text(255)"}, {"Ingang", "Text(255)"}}), 2},
    {"Prijs", keysAnd({{"Bedrag", "Text(255)"}, {"Valuta", "Text(255)"}}), 1},
    {"Regel", keysAnd({{"Artikel", "Text(255)"}, {"Aantal", "Text(255)"}}), 2},
    {"Zending", keysAnd({{"Kenmerk", "Text(255)"}, {"Omschrijving", "Text(255)"}}), 1},
};
const std::vector<std::pair<std::string, std::string>> kSampleRelations = {
    {"CONTRACT", "Persoon"}, {"CONTRACT", "Polis"}, {"PAKKET", "Zending"},
    {"Persoon", "Adres"},    {"Regel", "Prijs"},    {"Zending", "Regel"}};

class PlanCli : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        if (const std::string why = whyUntestable(GetParam()); !why.empty())
            GTEST_SKIP() << why;
        fs::create_directories(received);
        fs::create_directories(processed);
        db = std::make_unique<TestDatabase>(GetParam(), scratch / "db.sqlite");
        database = db->location();
        const Outcome init = upload({"init", "--database", database}, scratch.path());
        ASSERT_EQ(init.status, 0) << init.err;
    }
    void receiveSamples() {
        for (const auto& entry : fs::directory_iterator(kSamples))
            fs::copy_file(entry.path(), received / entry.path().filename());
    }
    // What a plan must leave as it was: the database's tables and rows, seen from outside, and
    // for SQLite its files byte for byte; both directories.
    struct State {
        Rows snapshot;
        std::map<std::string, std::string> databaseFiles, receivedFiles, processedFiles;
        bool operator==(const State&) const = default;
    };
    State state() const {
        State s{db->snapshot(), {}, tree(received), tree(processed)};
        if (GetParam() == Engine::Sqlite) {
            for (const char* suffix : {"", "-wal", "-journal"}) {
                const fs::path file = scratch / ("db.sqlite" + std::string(suffix));
                s.databaseFiles[file.filename().string()] =
                    fs::exists(file) ? readFile(file) : "(none)";
            }
        }
        return s;
    }
    Json plan(std::vector<std::string> extra = {}, int expectedStatus = -1) {
        std::vector<std::string> arguments = {
            "plan", "--database", database, "--input", received.string(), "--format", "json"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const Outcome outcome = upload(arguments, scratch.path());
        if (expectedStatus >= 0) {
            EXPECT_EQ(outcome.status, expectedStatus) << outcome.err;
        }
        return Json::parse(outcome.out);
    }

    ScratchDir scratch;
    fs::path received = scratch / "ontvangen";
    fs::path processed = scratch / "verwerkt";
    std::unique_ptr<TestDatabase> db;
    std::string database;
};

// The lines of a --boxes file.
std::vector<Json> boxLines(const fs::path& file) {
    std::vector<Json> lines;
    std::istringstream in(readFile(file));
    for (std::string line; std::getline(in, line);)
        lines.push_back(Json::parse(line));
    return lines;
}

// A file the plan finds refused tells its failure whole, in the JSON and in the text: the
// element, table and field, and the line and column of a fault in a file not well formed.
TEST_P(PlanCli, ARefusedFileTellsTheWholeFailure) {
    for (const FailingFile& file : failingFiles())
        writeFile(received / file.name, file.bytes);
    const Json planned = plan({}, 1);
    ASSERT_EQ(planned["files"].size(), failingFiles().size());
    const Outcome text =
        upload({"plan", "--database", database, "--input", received.string()}, scratch.path());
    for (const FailingFile& file : failingFiles()) {
        SCOPED_TRACE(file.name);
        Json failure;
        for (const Json& entry : planned["files"]) {
            if (entry["file"] == file.name)
                failure = entry["failure"];
        }
        EXPECT_EQ(failure["number"], file.number) << failure;
        EXPECT_EQ(failure["file"], (received / file.name).string());
        EXPECT_EQ(failure["element"], file.element);
        EXPECT_EQ(failure["table"], file.table);
        EXPECT_EQ(failure["field"], file.field);
        EXPECT_EQ(failure["line"], file.line);
        EXPECT_EQ(failure["column"], file.column);
        const std::string subject = "; element " + file.element + testing::placeText(file);
        EXPECT_NE(text.out.find(subject + "\n"), std::string::npos) << text.out;
    }
}

// A table that could not be opened (another user holds it): the plan's box says "0 - " as the
// run's would, and its failure keeps the lock's number.
TEST_P(PlanCli, ALockedTableKeepsItsNumberBehindTheZeroBox) {
    writeFile(received / "a.xml",
              "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>");
    OtherWriter other(*db, {"Main"});
    const Json planned = plan({}, 1);
    ASSERT_EQ(planned["files"].size(), 1u);
    const Json& file = planned["files"][0];
    ASSERT_TRUE(file.contains("failure") && file.contains("boxes")) << file;
    EXPECT_EQ(file["failure"]["number"], 3261) << file;
    EXPECT_EQ(file["failure"]["file"], (received / "a.xml").string());
    EXPECT_EQ(file["failure"]["element"], "CONTRACT");
    const auto zero = std::find_if(file["boxes"].begin(), file["boxes"].end(),
                                   [](const Json& box) { return box["prompt"] == "0 - "; });
    ASSERT_NE(zero, file["boxes"].end()) << file;
    ASSERT_TRUE(zero->contains("failure")) << *zero;
    EXPECT_EQ((*zero)["failure"]["number"], 3261);
}

TEST_P(PlanCli, APlanTellsWhatTheRunAfterItDoesAndChangesNothing) {
    receiveSamples();
    // Nesting deeper than allowed fails in the store with a box of the store's own.
    std::string deep = "<?xml version=\"1.0\"?><B><CONTRACT>";
    for (int i = 0; i < 1002; ++i)
        deep += "<N>";
    for (int i = 0; i < 1002; ++i)
        deep += "</N>";
    writeFile(received / "zz-diep.xml", deep + "</CONTRACT></B>");
    const State before = state();
    const std::vector<std::string> tablesBefore = {"Main", "CONTRACT", "PAKKET"};

    const Json planned = plan({}, 1);
    EXPECT_TRUE(state() == before) << "the plan changed something";
    // Planned again, the same: nothing of the first plan stayed behind.
    EXPECT_EQ(plan(), planned);

    ASSERT_EQ(planned["files"].size(), 4u);
    const fs::path boxes = scratch / "boxes.jsonl";
    const Outcome run = upload({"run", "--database", database, "--input", received.string(),
                                "--answer", "no", "--quiet", "--boxes", boxes.string()},
                               scratch.path());
    EXPECT_EQ(run.status, 1) << run.err;

    // The same boxes, in the same order; the run adds its greeting and the success boxes.
    std::vector<Json> expectedBoxes = {{{"title", "><"}, {"prompt", "Tryout:0.3.3"}, {"code", 16}}};
    std::map<std::string, int64_t> plannedRows;
    std::set<std::string> plannedTables;
    std::map<std::string, std::vector<std::string>> plannedFields;
    std::set<std::pair<std::string, std::string>> plannedRelations;
    for (const Json& file : planned["files"]) {
        const bool stored = file["wouldStore"];
        EXPECT_EQ(fs::exists(received / file["file"].get<std::string>()), !stored) << file;
        EXPECT_EQ(fs::exists(processed / file["file"].get<std::string>()), stored) << file;
        for (const Json& box : file["boxes"]) {
            expectedBoxes.push_back(
                {{"title", box["title"]}, {"prompt", box["prompt"]}, {"code", box["code"]}});
            // A box that tells a failure's reason carries its record, the same in both.
            if (box.contains("failure"))
                expectedBoxes.back()["failure"] = box["failure"];
        }
        if (stored) {
            expectedBoxes.push_back(
                {{"title", "Verwerking"},
                 {"prompt", "Bestand " + file["path"].get<std::string>() + " is verwerkt"},
                 {"code", 64}});
        } else {
            EXPECT_TRUE(file["schema"].empty()) << file;
            EXPECT_TRUE(file["rows"].empty()) << file;
        }
        for (const Json& row : file["rows"])
            plannedRows[row["table"].get<std::string>()] += row["rows"].get<int64_t>();
        for (const Json& change : file["schema"]) {
            if (change["kind"] == "table")
                plannedTables.insert(change["table"].get<std::string>());
            else if (change["kind"] == "field")
                plannedFields[change["table"].get<std::string>()].push_back(
                    change["field"].get<std::string>());
            else
                plannedRelations.insert({change["table"].get<std::string>(),
                                         change["foreignTable"].get<std::string>()});
        }
    }
    std::vector<Json> runBoxes;
    for (Json line : boxLines(boxes)) {
        line.erase("answer");
        runBoxes.push_back(line);
    }
    EXPECT_EQ(runBoxes, expectedBoxes);
    EXPECT_EQ(planned["files"][1]["failure"]["number"], 3315);
    EXPECT_EQ(planned["files"][1]["file"], "contract-leeg-veld.xml");
    EXPECT_FALSE(planned["files"][3]["wouldStore"]);

    // Every table, field and relation the run made, and only those; the rows it wrote.
    for (const ExpectedTable& table : kSampleTables) {
        const bool isNew =
            std::find(tablesBefore.begin(), tablesBefore.end(), table.name) == tablesBefore.end();
        EXPECT_EQ(plannedTables.contains(table.name), isNew) << table.name;
        if (isNew) {
            EXPECT_EQ(plannedFields[table.name], db->columns(table.name)) << table.name;
        }
        EXPECT_EQ(plannedRows[table.name], db->rowCount(table.name)) << table.name;
    }
    EXPECT_EQ(plannedTables.size(), kSampleTables.size() - 3);
    const std::set<std::pair<std::string, std::string>> relations(kSampleRelations.begin(),
                                                                  kSampleRelations.end());
    EXPECT_EQ(plannedRelations, relations);
}

TEST_P(PlanCli, APlanOnAPartKnownSchemaListsOnlyWhatIsMissing) {
    receiveSamples();
    ASSERT_EQ(upload({"run", "--database", database, "--input", received.string(), "--only",
                      "contract-jansen.xml", "--quiet"},
                     scratch.path())
                  .status,
              0);
    writeFile(received / "extra.xml",
              "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nummer>9</Nummer><Tak>Leven</Tak>"
              "</Polis><Persoon><Naam>A</Naam></Persoon></CONTRACT></B>");
    const State before = state();
    const Json planned = plan({"--only", "extra.xml"}, 0);
    EXPECT_TRUE(state() == before);
    ASSERT_EQ(planned["files"].size(), 1u);
    EXPECT_EQ(planned["files"][0]["schema"],
              Json::parse(R"([{"kind":"field","table":"Polis","field":"Tak","type":"Text",
                              "size":255}])"));
    EXPECT_EQ(planned["files"][0]["rows"],
              Json::parse(R"([{"table":"Main","rows":1},{"table":"CONTRACT","rows":1},
                              {"table":"Polis","rows":1},{"table":"Persoon","rows":1}])"));
}

TEST_P(PlanCli, TheDiagramOfTheSamplesHoldsEveryTableFieldAndRelation) {
    receiveSamples();
    upload({"run", "--database", database, "--input", received.string(), "--quiet"},
           scratch.path());
    const Outcome dot =
        upload({"schema", "--database", database, "--format", "dot"}, scratch.path());
    ASSERT_EQ(dot.status, 0) << dot.err;
    const Outcome svg =
        upload({"schema", "--database", database, "--format", "svg"}, scratch.path());
    ASSERT_EQ(svg.status, 0) << svg.err;
    const Outcome text = upload({"schema", "--database", database}, scratch.path());
    ASSERT_EQ(text.status, 0) << text.err;
    for (const ExpectedTable& table : kSampleTables) {
        const std::string rows = std::to_string(table.rows) + (table.rows == 1 ? " rij" : " rijen");
        EXPECT_NE(dot.out.find("\"" + table.name + "\" [label=<"), std::string::npos) << table.name;
        EXPECT_NE(dot.out.find("<b>" + table.name + "</b><br/>"), std::string::npos);
        EXPECT_NE(
            svg.out.find("font-weight=\"bold\" font-size=\"11.00\">" + table.name + "</text>"),
            std::string::npos)
            << table.name;
        // An element table tells which sample made it; init made the head tables.
        const bool head =
            table.name == "Main" || table.name == "CONTRACT" || table.name == "PAKKET";
        EXPECT_NE(text.out.find("  " + table.name + " (" + rows + ")" + (head ? "\n" : ", sinds ")),
                  std::string::npos)
            << table.name << " in:\n"
            << text.out;
        for (const auto& [field, type] : table.fields) {
            const std::string shown = field + " : " + type;
            EXPECT_NE(dot.out.find("port=\"" + field + "\">" + shown + "</td>"), std::string::npos)
                << table.name << "." << field;
            EXPECT_NE(svg.out.find(">" + shown + "</text>"), std::string::npos)
                << table.name << "." << field;
        }
    }
    for (const auto& [owner, child] : kSampleRelations) {
        EXPECT_NE(dot.out.find("\"" + owner + "\" -> \"" + child + "\" [label=\"" + owner + child +
                               "\nId = Id_Owner, ElemType = ElemType_Owner\"]"),
                  std::string::npos)
            << owner << child;
        EXPECT_NE(svg.out.find("<title>" + owner + "&#45;&gt;" + child + "</title>"),
                  std::string::npos)
            << owner << child;
    }
    // Only the sample's tables and relations: no catalog table, nothing else.
    EXPECT_EQ(std::count(svg.out.begin(), svg.out.end(), '\n') > 0, true);
    size_t nodes = 0, edges = 0;
    for (size_t at = dot.out.find("[label=<"); at != std::string::npos;
         at = dot.out.find("[label=<", at + 1))
        ++nodes;
    for (size_t at = dot.out.find(" -> "); at != std::string::npos;
         at = dot.out.find(" -> ", at + 1))
        ++edges;
    EXPECT_EQ(nodes, kSampleTables.size());
    EXPECT_EQ(edges, kSampleRelations.size());
    EXPECT_EQ(dot.out.find("MSys"), std::string::npos);
}

// The same files on both engines give the same diagram, character for character.
TEST(PlanCliEngines, TheDiagramIsTheSameOnBothEngines) {
    if (const std::string why = whyUntestable(Engine::Postgres); !why.empty())
        GTEST_SKIP() << why;
    std::map<Engine, std::string> dots;
    for (const Engine engine : {Engine::Sqlite, Engine::Postgres}) {
        ScratchDir scratch;
        fs::create_directories(scratch / "ontvangen");
        fs::create_directories(scratch / "verwerkt");
        for (const auto& entry : fs::directory_iterator(kSamples))
            fs::copy_file(entry.path(), scratch / "ontvangen" / entry.path().filename());
        TestDatabase db(engine, scratch / "db.sqlite");
        ASSERT_EQ(upload({"init", "--database", db.location()}, scratch.path()).status, 0);
        upload({"run", "--database", db.location(), "--input", (scratch / "ontvangen").string(),
                "--quiet"},
               scratch.path());
        for (const char* format : {"dot", "mermaid", "text"}) {
            const Outcome shown =
                upload({"schema", "--database", db.location(), "--format", format}, scratch.path());
            ASSERT_EQ(shown.status, 0) << shown.err;
            // The text tells when a file made a table: the same file, at another moment.
            dots[engine] += std::regex_replace(
                shown.out, std::regex(R"(\(\d{4}-\d\d-\d\dT[0-9:.]+Z\))"), "(TIME)");
        }
    }
    EXPECT_EQ(dots[Engine::Sqlite], dots[Engine::Postgres]);
}

TEST(PlanCliUsage, PlanAndSchemaFollowTheCommandConventions) {
    ScratchDir scratch;
    fs::create_directories(scratch / "ontvangen");
    const std::string missing = (scratch / "missing.sqlite").string();
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string told;  // part of standard output or error
    };
    const Case cases[] = {
        {{"plan", "--help"}, 0, "--format"},
        {{"schema", "--help"}, 0, "mermaid"},
        {{"plan", "--database", missing}, 2, "--input"},
        {{"plan", "--database", missing, "--input", (scratch / "ontvangen").string()},
         2,
         "bestaat niet"},
        {{"plan", "--database", missing, "--input", scratch.path().string()},
         2,
         "geen ontvangen-map"},
        {{"plan", "--database", missing, "--input", (scratch / "ontvangen").string(), "--format",
          "xml"},
         2,
         "--format"},
        {{"schema", "--database", missing}, 2, "bestaat niet"},
        {{"schema", "--database", missing, "--format", "png"}, 2, "--format"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = upload(c.arguments, scratch.path());
        EXPECT_EQ(outcome.status, c.status) << c.arguments[0] << " " << c.arguments.back();
        EXPECT_NE((outcome.out + outcome.err).find(c.told), std::string::npos)
            << outcome.out << outcome.err;
    }
    EXPECT_FALSE(fs::exists(missing));
}

INSTANTIATE_TEST_SUITE_P(Engines, PlanCli, allEngines(), engineName);

}  // namespace
}  // namespace quandrel::testing
