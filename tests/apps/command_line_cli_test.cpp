// The command line's own words: its help and refusals in Dutch, --version, and the
// configuration file of run, plan and watch.
#include <gtest/gtest.h>
#include <quandrel/version.h>

#include <filesystem>

#include "support/files.h"
#include "support/test_database.h"
#include "support/upload_program.h"

namespace quandrel::testing {
namespace {

namespace fs = std::filesystem;

// Runs quandrel-upload with a list of arguments and compares its exit status, standard output and
// standard error with literal text. CommandLineCli covers help, version, refusals, a missing
// directory and quiet; ConfigFileCli builds on it with a prepared SQLite database, an inbox and a
// configuration file that its tests write. The statuses tell the outcome apart: 0 is success, 1 a
// run or plan in which files failed, 2 a command line or configuration that was refused. A test
// that stores files needs init to have run first, and a directory verwerkt beside its inbox.
const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";

// A plain, case-sensitive substring search, for output whose full text a test does not want to
// fix.
bool holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// GoogleTest builds a new fixture object for each test, so files that one test leaves behind
// cannot change the result of another.
class CommandLineCli : public ::testing::Test {
  protected:
    ProgramOutcome upload(const std::vector<std::string>& arguments) {
        return runUploadProgram(arguments, scratch.path());
    }
    // As a member of the base class it is built before the members of ConfigFileCli, whose
    // initialisers make paths in it.
    ScratchDir scratch;
};

// Asks the program itself (the empty name) and its seven subcommands for help, and checks the
// parts they share before the parts that differ.
TEST_F(CommandLineCli, EveryHelpIsInDutchWithItsOwnExamplesAndExitStatus) {
    const struct {
        std::string subcommand;
        bool namesFiles;  // its exit status speaks of the files chosen
    } cases[] = {
        {"", false},       {"init", false}, {"run", true},    {"plan", true},
        {"schema", false}, {"call", false}, {"watch", false}, {"status", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subcommand);
        std::vector<std::string> arguments{"--help"};
        // The subcommand goes in front, giving "run --help"; with the empty name --help stands
        // alone and asks for the program's own help.
        if (!c.subcommand.empty())
            arguments.insert(arguments.begin(), c.subcommand);
        const ProgramOutcome help = upload(arguments);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.err, "");
        const std::string command =
            "quandrel-upload" + (c.subcommand.empty() ? "" : " " + c.subcommand);
        EXPECT_TRUE(holds(help.out, "Gebruik: " + command + " [OPTIES]")) << help.out;
        EXPECT_TRUE(holds(help.out, "\nOpties:\n  -h,--help")) << help.out;
        EXPECT_TRUE(holds(help.out, "toont deze hulp en stopt")) << help.out;
        // English words that must not be left in the Dutch help. The search minds case: TEXT is
        // refused, while text, a value that plan's --format takes, may appear.
        for (const char* english : {"Usage", "Options", "REQUIRED", "TEXT", "Print this",
                                    "Subcommands", "Positionals", "FLOAT"}) {
            EXPECT_FALSE(holds(help.out, english)) << english << " in:\n" << help.out;
        }
        // The program's own help lists the subcommands and has no exit status section, so the
        // checks on examples and statuses below do not apply to it.
        if (c.subcommand.empty()) {
            EXPECT_TRUE(holds(help.out, "\nSubcommando's:\n")) << help.out;
            EXPECT_TRUE(holds(help.out, "toont de versie en stopt")) << help.out;
            EXPECT_FALSE(holds(help.out, "Afsluitstatus")) << help.out;
            continue;
        }
        // The space after the command means that an example has to go on with at least one
        // argument.
        EXPECT_TRUE(holds(help.out, "\nVoorbeelden:\n  " + command + " ")) << help.out;
        EXPECT_TRUE(holds(help.out, "\nAfsluitstatus: 0 ")) << help.out;
        // Comparing two booleans checks both directions: run and plan must have the phrase, and
        // the other subcommands must not.
        EXPECT_EQ(holds(help.out, "elk gekozen bestand"), c.namesFiles) << help.out;
        EXPECT_EQ(holds(help.out, "SIGTERM"), c.subcommand == "watch") << help.out;
    }
}

TEST_F(CommandLineCli, VersionIsGnuStyleWithTheLicence) {
    const ProgramOutcome version = upload({"--version"});
    EXPECT_EQ(version.status, 0);
    // The version macro is joined to its neighbours as a string literal, so the expected first
    // line follows the version header without an edit here. The newline makes it the whole first
    // line.
    EXPECT_TRUE(version.out.starts_with("quandrel-upload (Quandrel) " QUANDREL_VERSION_STRING "\n"))
        << version.out;
    EXPECT_TRUE(holds(version.out, "\nCopyright (C) ")) << version.out;
    EXPECT_TRUE(holds(version.out, "\nLicentie MIT: <https://opensource.org/licenses/MIT>.\n"))
        << version.out;
}

TEST_F(CommandLineCli, AWrongWordIsNamedWithTheClosestValidOne) {
    // A path where no file exists. The rows below pass it as a database, and the last check of the
    // test relies on nothing having created it.
    const std::string database = (scratch / "db.sqlite").string();
    // Each row gives the arguments and the expected message without its "quandrel-upload: " prefix
    // and last newline, which the loop adds. A near miss gets a suggestion (rnu gives run,
    // --databse gives --database), and a word close to nothing, such as -x, gets none. The second
    // line points to the help of the subcommand in use, or to the program's own when none was
    // recognised.
    const struct {
        std::vector<std::string> arguments;
        std::string err;
    } cases[] = {
        {{},
         "geef een subcommando: init, run, plan, schema, call, watch, status\n"
         "Zie: quandrel-upload --help"},
        {{"opladen"},
         "onbekend subcommando opladen; kies uit: init, run, plan, schema, call, watch, status\n"
         "Zie: quandrel-upload --help"},
        {{"rnu", "--database", database},
         "onbekend subcommando rnu; bedoelt u run?\n"
         "Zie: quandrel-upload --help"},
        {{"-x"}, "onbekende optie -x voor quandrel-upload\nZie: quandrel-upload --help"},
        {{"-V"},
         "onbekende optie -V voor quandrel-upload; bedoelt u --version?\n"
         "Zie: quandrel-upload --help"},
        {{"run", "--databse", database, "--input", "ontvangen"},
         "onbekende optie --databse voor quandrel-upload run; bedoelt u --database?\n"
         "Zie: quandrel-upload run --help"},
        {{"watch", "--database", database, "--input", "ontvangen", "--setle=3"},
         "onbekende optie --setle voor quandrel-upload watch; bedoelt u --settle?\n"
         "Zie: quandrel-upload watch --help"},
        {{"run", "-x"},
         "onbekende optie -x voor quandrel-upload run\nZie: quandrel-upload run --help"},
        {{"init", "--format", "json"},
         "onbekende optie --format voor quandrel-upload init\nZie: quandrel-upload init --help"},
        {{"run", "--input", "ontvangen"},
         "--database is verplicht\nZie: quandrel-upload run --help"},
        {{"run", "--input", "ontvangen", "--database"},
         "--database mist een waarde\nZie: quandrel-upload run --help"},
        {{"run", "--database", database, "--input", "ontvangen", "rest"},
         "onverwacht argument rest voor quandrel-upload run\nZie: quandrel-upload run --help"},
        {{"run", "--database", database, "--input", "ontvangen", "--answer", "misschien"},
         "--answer: misschien is geen van: yes, no, ask\nZie: quandrel-upload run --help"},
        {{"plan", "--database", database, "--input", "ontvangen", "--format", "xml"},
         "--format: xml is geen van: text, json\nZie: quandrel-upload plan --help"},
        {{"watch", "--database", database, "--input", "ontvangen", "--settle", "even"},
         "--settle: even is geen getal\nZie: quandrel-upload watch --help"},
        {{"watch", "--database", database, "--input", "ontvangen", "--rescan", "0"},
         "--rescan: 0 moet meer dan 0 zijn\nZie: quandrel-upload watch --help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        const ProgramOutcome refused = upload(c.arguments);
        EXPECT_EQ(refused.status, 2);
        // The refusal goes to standard error alone, so a script that reads standard output gets
        // nothing to mistake for a result.
        EXPECT_EQ(refused.out, "");
        EXPECT_EQ(refused.err, "quandrel-upload: " + c.err + "\n");
    }
    // One check after the loop covers all the rows, since they share the same path.
    EXPECT_FALSE(fs::exists(database)) << "a refused command line touched nothing";
}

TEST_F(CommandLineCli, AMissingProcessedDirectoryIsNamedOnceBesideTheIntakesBoxes) {
    const fs::path received = scratch / "in" / "ontvangen";
    // Creates in and in/ontvangen but leaves out in/verwerkt, the sibling directory whose absence
    // is under test.
    fs::create_directories(received);
    TestDatabase db{Engine::Sqlite, scratch / "db.sqlite"};
    // Fatal when it fails, because without its tables the run would be refused with status 2
    // before it met the missing directory.
    ASSERT_EQ(upload({"init", "--database", db.location()}).status, 0);
    // Two files run into the same missing directory; with one file, "told once" would prove
    // nothing.
    writeFile(received / "a.xml", kPolis);
    writeFile(received / "b.xml", kPolis);
    const std::string note = "de map " + (scratch / "in" / "verwerkt").string() +
                             " bestaat niet; maak hem aan: daar komt de kopie van elk verwerkt "
                             "bestand\n";
    const ProgramOutcome run =
        upload({"run", "--database", db.location(), "--input", received.string(), "--answer", "yes",
                "--boxes", (scratch / "boxes.jsonl").string()});
    // Status 1, not 2: the command line was accepted and the files failed.
    EXPECT_EQ(run.status, 1);
    // The note follows the first file's failure box, whose own text is the intake's.
    const size_t box = run.err.find(
        "[LeesXML: Er is iets foutgegaan in de verwerking] 76 - Pad "
        "niet gevonden");
    // The position is used as the start of a search below, so the test stops here if the box was
    // not found.
    ASSERT_NE(box, std::string::npos) << run.err;
    // The left side finds the end of a box with the note directly behind it, the right side the
    // first such end after the failure box. Equal positions mean that the note follows the first
    // file's box and not the second's.
    EXPECT_EQ(run.err.find(" Verwerking afgebroken\nquandrel-upload: " + note),
              run.err.find(" Verwerking afgebroken", box))
        << run.err;
    // The first and the last occurrence are at the same place, so b.xml, which fails in the same
    // way, did not repeat the note.
    EXPECT_EQ(run.err.find(note), run.err.rfind(note)) << "told once:\n" << run.err;
    EXPECT_EQ(readFile(scratch / "boxes.jsonl").find("bestaat niet"), std::string::npos)
        << "the intake's boxes stay as they are";

    // The failed run left a.xml in the inbox, so plan can still report on it. Here the note
    // belongs to the report: it goes to standard output, indented under the file's line.
    const ProgramOutcome plan =
        upload({"plan", "--database", db.location(), "--input", received.string()});
    EXPECT_EQ(plan.status, 1);
    EXPECT_NE(plan.out.find("a.xml: wordt niet opgeslagen: fout 76 - Pad niet gevonden\n  " + note),
              std::string::npos)
        << plan.out;
}

TEST_F(CommandLineCli, DashQIsQuiet) {
    const std::vector<std::string> call{"call", "ConvertIbmTeken", "12", "*"};
    // Without a quiet option the message does reach standard error. This gives the empty standard
    // error below its meaning.
    EXPECT_EQ(upload(call).err, "[QuandrelOCX] Systeemfout: Teken bij IBM conversie onbekend\n");
    for (const char* quiet : {"-q", "--quiet"}) {
        // A fresh copy for each round; adding to the shared list would pass both -q and --quiet in
        // the second round.
        std::vector<std::string> arguments = call;
        arguments.push_back(quiet);
        const ProgramOutcome silent = upload(arguments);
        EXPECT_EQ(silent.status, 0) << quiet;
        // Quiet silences the message and not the result: the function's value is still printed,
        // here the 12 that went in.
        EXPECT_EQ(silent.out, "12\n") << quiet;
        EXPECT_EQ(silent.err, "") << quiet;
    }
}

// A run on an SQLite database that init prepared, with a configuration file of its own.
class ConfigFileCli : public CommandLineCli {
  protected:
    // The processed directory is made beside the inbox, because a run without it fails its files
    // with error 76. A fatal failure in SetUp also keeps GoogleTest from running the test body.
    void SetUp() override {
        fs::create_directories(received);
        fs::create_directories(scratch / "verwerkt");
        ASSERT_EQ(upload({"init", "--database", database}).status, 0);
    }
    // Writes the configuration file and returns its path.
    std::string config(const std::string& text) {
        // The path is the same on every call, so a test can call this in a loop and keep using one
        // --config argument.
        writeFile(configFile, text);
        return configFile.string();
    }
    // Members are initialised in the order declared, so db has to stay above database, which asks
    // it for its location.
    TestDatabase db{Engine::Sqlite, scratch / "db.sqlite"};
    std::string database = db.location();
    fs::path received = scratch / "ontvangen";
    // This and boxes are no more than paths until a test or the program writes to them; SetUp
    // creates neither.
    fs::path configFile = scratch / "ontvangen.conf";
    fs::path boxes = scratch / "boxes.jsonl";
};

TEST_F(ConfigFileCli, TheFileGivesEveryOptionAndTheCommandLineWins) {
    writeFile(received / "a.xml", kPolis);
    // The text holds the forms the reader has to accept: a UTF-8 mark before the first comment,
    // comments with # and with an indented ;, a blank line, a key with no spaces around its =, and
    // a value followed by spaces and a carriage return. If those were kept as part of the value,
    // the inbox path would name no existing directory.
    const std::string file = config(
        "\xEF\xBB\xBF# one watched inbox\n"
        "database = " +
        database +
        "\n"
        "\n"
        "   ; also a comment\n"
        "input=" +
        received.string() +
        "  \r\n"
        "answer = no\n"
        "boxes = " +
        boxes.string() +
        "\n"
        "quiet = true\n"
        // watch's own keys: run passes over them
        "events = " +
        (scratch / "events.jsonl").string() +
        "\n"
        "settle = 5\n"
        "rescan = 60\n");
    const ProgramOutcome status = upload({"status", "--config", file, "--format", "json"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_TRUE(holds(status.out, "\"count\": 1")) << status.out;
    // plan comes before run on purpose: it must leave a.xml in place for the run below to store.
    const ProgramOutcome plan = upload({"plan", "--config", file});
    EXPECT_EQ(plan.status, 0) << plan.err;
    EXPECT_TRUE(holds(plan.out, "a.xml: wordt opgeslagen")) << plan.out;

    // --answer stands before --config here, so the command line wins by its kind and not by coming
    // last.
    const ProgramOutcome run = upload({"run", "--answer", "yes", "--config", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "quiet came from the file";
    EXPECT_EQ(db.rowCount("Polis"), 1);
    EXPECT_TRUE(holds(readFile(boxes), "\"answer\": 1}"))
        << "the answer came from the command line";
    // The file names this path for watch; run accepts the key and creates nothing there.
    EXPECT_FALSE(fs::exists(scratch / "events.jsonl"));

    // The command line's --input and --boxes win over the file's.
    const fs::path other = scratch / "ander" / "ontvangen";
    fs::create_directories(other);
    // The other inbox needs its own verwerkt, since the processed directory is found beside the
    // inbox in use.
    fs::create_directories(scratch / "ander" / "verwerkt");
    writeFile(other / "b.xml", kPolis);
    const fs::path otherBoxes = scratch / "ander.jsonl";
    // No --answer is given, so the file's no applies, and b.xml is stored all the same.
    const ProgramOutcome elsewhere = upload(
        {"run", "--config", file, "--input", other.string(), "--boxes", otherBoxes.string()});
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_FALSE(fs::exists(other / "b.xml"));
    EXPECT_TRUE(holds(readFile(otherBoxes), "b.xml is verwerkt"));
    // b.xml has the same content as a.xml, number included, and still adds a row: one from the
    // first run and one from this one.
    EXPECT_EQ(db.rowCount("Polis"), 2);
}

TEST_F(ConfigFileCli, AConfigurationErrorNamesTheFileAndLineAndExitsWithTwo) {
    const std::string file = configFile.string();
    const std::string start = "database = " + database + "\ninput = " + received.string() + "\n";
    const struct {
        std::string subcommand;
        std::string text;
        std::string err;
    } cases[] = {
        {"run", start + "databse = x\n",
         file + ", regel 3: onbekende sleutel databse; geldig zijn: database, input, answer, "
                "events, log, settle, rescan, boxes, quiet\n"},
        {"plan", "# x\n\ndatabase\n", file + ", regel 3: geen sleutel = waarde: database\n"},
        {"watch", start + "log =\n", file + ", regel 3: log heeft geen waarde\n"},
        {"run", start + "database = y\n",
         file + ", regel 3: database staat er al (" + file + ", regel 1)\n"},
        {"watch", start + "quiet = ja\n", file + ", regel 3: quiet = ja: kies true of false\n"},
        {"run", start + "answer = misschien\n",
         file + ", regel 3: --answer: misschien is geen van: yes, no, ask\n"
                "Zie: quandrel-upload run --help\n"},
        {"watch", "settle = -1\n" + start,
         file + ", regel 1: --settle: -1 moet 0 of meer zijn\n"
                "Zie: quandrel-upload watch --help\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        config(c.text);
        const ProgramOutcome refused = upload({c.subcommand, "--config", file});
        EXPECT_EQ(refused.status, 2);
        // Unlike the table of wrong words above, these messages carry their own last newline,
        // because some have one line and others two.
        EXPECT_EQ(refused.err, "quandrel-upload: " + c.err);
    }
    // Never written, so opening it fails; the system's own reason ends the message.
    const std::string missing = (scratch / "weg.conf").string();
    const ProgramOutcome unread = upload({"watch", "--config", missing});
    EXPECT_EQ(unread.status, 2);
    EXPECT_EQ(unread.err, "quandrel-upload: kan het configuratiebestand " + missing +
                              " niet lezen: No such file or directory\n");
}

TEST_F(ConfigFileCli, AFileThatCannotBeWrittenIsNamedWithItsPath) {
    // The directory weg does not exist, so the file cannot be created whatever rights the user
    // running the tests has.
    const std::string missing = (scratch / "weg" / "uit.jsonl").string();
    const struct {
        std::string subcommand;
        std::string option;
        std::string err;
    } cases[] = {
        {"run", "--boxes", "kan het meldingenbestand " + missing + " niet schrijven"},
        {"watch", "--boxes", "kan het meldingenbestand " + missing + " niet schrijven"},
        {"watch", "--events", "kan het gebeurtenissenbestand " + missing + " niet schrijven"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subcommand + " " + c.option);
        // Database and inbox are in order, which leaves the output path as the one reason to
        // refuse. Status 2 shows that it is found before any file is worked on.
        const ProgramOutcome refused = upload({c.subcommand, "--database", database, "--input",
                                               received.string(), c.option, missing});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, "quandrel-upload: " + c.err + "\n");
    }
}

}  // namespace
}  // namespace quandrel::testing
