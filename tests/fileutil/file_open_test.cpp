/*
 * Drives FileOpen, FileOpenDialog, GetFile and PutFile on real files, while file dialogs and
 * message boxes get their answers from what a test queues beforehand. The keyword decides whether
 * an open asks for a name, asks before replacing, offers to create a directory or writes a log
 * line instead. After the call the tests check the file number or -1, the caller's name variable,
 * which the open may rewrite, and the file's contents. Open files share one table of numbers, so a
 * test that expects number 1 again must close it first.
 */
#include "fileutil/file_open.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/failure_numbers.h"
#include "file_services_fixture.h"
#include "fileutil/file_open_dialog.h"
#include "fileutil/open_files.h"
#include "support/access_guard.h"

namespace quandrel::fileutil {
namespace {

namespace fs = std::filesystem;
namespace box = platform::box;
using platform::FileDialogKind;
using quandrel::testing::PermissionsEnforced;
using quandrel::testing::readFile;
using quandrel::testing::writeFile;

// The titles are compared literally. The box shows the path as its text and one of these questions
// as its title.
const std::string kReplaceTitle = "Bestand bestaat reeds, vervangen?";
const std::string kCreateTitle = "Pad bestaat niet. Dit pad aanmaken?";

// The name appears as it was tried: with its directory if one was joined in front, otherwise as
// the caller passed it.
std::string notFoundTitle(const std::string& name) {
    return "Kan bestand:" + name + " niet vinden, geef de bestandsnaam";
}

class FileOpenTest : public testing::FileServicesTest {
  protected:
    // FileOpen's answer as a number; `name` is the caller's variable.
    static int16_t open(Variant& name, const char* keyword,
                        const Variant& fileDir = Variant::missing(), const char* fileTypes = "") {
        return FileOpen(name, Variant(fileTypes), Variant(keyword), fileDir).toInteger();
    }

    // Writes `bytes` to an open output file and closes it.
    static void writeAndClose(int16_t number, const std::string& bytes) {
        // Closing frees the number for the next open, and the tests read the file back only after
        // it.
        openFiles().write(number, bytes);
        openFiles().close(number);
    }
};

TEST_F(FileOpenTest, InputJoinsTheDirectoryInFrontOfABareNameAndCollapsesDoubledSeparators) {
    writeFile(dir / "a.txt", "inhoud");
    struct Case {
        std::string fileDir;
        std::string joined;  // what the caller's variable holds afterwards
    };
    const std::string root = dir.path().string();
    // The join adds a separator even if the directory ends in one, then replaces each pair by a
    // single one. With root "/t", the directory "/t/" first gives "/t//a.txt" and then "/t/a.txt".
    const Case cases[] = {
        {root, root + "/a.txt"},
        {root + "/", root + "/a.txt"},    // the doubled separator of the join
        {"/" + root, root + "/a.txt"},    // a leading double separator as well
        {root + "//", root + "//a.txt"},  // one pass from the left: "///" becomes "//"
    };
    for (const Case& c : cases) {
        Variant name("a.txt");
        // The number is 1 in each round because the file is closed at the end of the loop. A
        // failed open stops the test, since the reads below need that number.
        ASSERT_EQ(open(name, "INPUT", Variant(c.fileDir)), 1) << c.fileDir;
        EXPECT_EQ(name, Variant(c.joined)) << c.fileDir;
        EXPECT_EQ(openFiles().readRest(1), "inhoud");
        openFiles().close(1);
    }
}

TEST_F(FileOpenTest, InputJoinsNothingForABlankDirectoryOrANameThatHoldsADirectory) {
    fs::create_directory(dir / "sub");
    writeFile(dir / "sub" / "a.txt", "in sub");
    struct Case {
        const char* name;  // relative to the current directory, where it is missing
        const char* keyword;
        Variant fileDir;
    };
    // sub/a.txt does exist under the scratch directory, so a wrong join would open it and no
    // dialog would appear. The blank and the missing directory must both count as no directory.
    const Case cases[] = {
        {"sub/a.txt", "INPUT", Variant(dir.path().string())},
        {"sub/a.txt", "input-np", Variant(dir.path().string())},
        {"a-quandrel-test-file.txt", "INPUT", Variant("   ")},
        {"a-quandrel-test-file.txt", "INPUT", Variant::missing()},
    };
    for (const Case& c : cases) {
        Variant name(c.name);
        // An empty answer stands for the user cancelling the dialog, which makes the open return
        // -1.
        dialogs().answer(std::nullopt);
        EXPECT_EQ(open(name, c.keyword, c.fileDir), -1) << c.name;
        EXPECT_EQ(dialogs().shown().back().properties.dialogTitle, notFoundTitle(c.name));
    }
}

TEST_F(FileOpenTest, AMissingInputFileOpensTheDialogAndTheChosenFileIsOpened) {
    writeFile(dir / "other.txt", "gekozen");
    Variant name(at("missing.txt"));
    // The first attempt fails, the dialog supplies this name, and the open is tried again with it.
    // The caller's variable then holds the chosen path.
    dialogs().answer(at("other.txt"));
    EXPECT_EQ(open(name, "INPUT", Variant::missing(), "Tekst (*.txt)|*.txt"), 1);
    EXPECT_EQ(name, Variant(at("other.txt")));
    EXPECT_EQ(openFiles().readRest(1), "gekozen");

    const auto& shown = onlyDialog();
    EXPECT_EQ(shown.kind, FileDialogKind::Open);
    EXPECT_EQ(shown.properties.dialogTitle, notFoundTitle(at("missing.txt")));
    EXPECT_EQ(shown.properties.filter, "Tekst (*.txt)|*.txt");
    // Without a FileDir the dialog gets the failed path in two parts: the bare name here and the
    // directory, with its trailing separator, as the starting place.
    EXPECT_EQ(shown.properties.fileName, "missing.txt");
    EXPECT_EQ(shown.properties.initDir, dirWithSeparator());
    EXPECT_EQ(shown.properties.flags, kOpenDialogFlags);
    EXPECT_TRUE(shown.properties.cancelError);
}

TEST_F(FileOpenTest, EveryFailedRetryAsksAgainUntilTheUserCancels) {
    Variant name(at("missing.txt"));
    // The answers are used in order: the first names another missing file, so a second dialog
    // follows, and the second cancels.
    dialogs().answer(at("still-missing.txt"));
    dialogs().answer(std::nullopt);
    EXPECT_EQ(open(name, "INPUT", Variant(dir.path().string())), -1);
    EXPECT_EQ(name, Variant(""));
    ASSERT_EQ(dialogs().shown().size(), 2u);
    // The second title names the file chosen in the first dialog, not the one the caller asked
    // for.
    EXPECT_EQ(dialogs().shown()[1].properties.dialogTitle, notFoundTitle(at("still-missing.txt")));
    EXPECT_EQ(dialogs().shown()[1].properties.initDir, dir.path().string());  // FileDir as given
    EXPECT_FALSE(openFiles().isOpen(1));
}

TEST_F(FileOpenTest, OutputOfAnExistingFileAsksBeforeReplacingIt) {
    writeFile(dir / "out.txt", "oud");
    Variant name(at("out.txt"));
    boxes().expect(at("out.txt"), box::kOkCancel, kReplaceTitle, box::kAnswerCancel);
    // Cancelling the box leaves the name as it was, so the same variable serves for the next open.
    // Cancelling a file dialog empties it.
    EXPECT_EQ(open(name, "OUTPUT"), -1);
    EXPECT_EQ(readFile(dir / "out.txt"), "oud");

    boxes().expect(at("out.txt"), box::kOkCancel, kReplaceTitle, box::kAnswerOk);
    ASSERT_EQ(open(name, "OUTPUT"), 1);
    // The old contents are gone as soon as the open succeeds, before anything is written.
    EXPECT_EQ(readFile(dir / "out.txt"), "");
    writeAndClose(1, "nieuw");
    EXPECT_EQ(readFile(dir / "out.txt"), "nieuw");

    // Without the question: a missing file, and the keywords that never ask.
    ASSERT_EQ(open(name, "OUTPUT-NT"), 1);
    writeAndClose(1, "zonder vraag");
    Variant fresh(at("fresh.txt"));
    // No box is queued here, because a file that does not exist yet has nothing to replace.
    ASSERT_EQ(open(fresh, "OUTPUT"), 1);
    openFiles().close(1);
    EXPECT_EQ(readFile(dir / "out.txt"), "zonder vraag");
}

TEST_F(FileOpenTest, AHiddenFileIsAlsoAskedForBeforeItIsReplaced) {
    writeFile(dir / ".instellingen", "bewaren");
    Variant name(at(".instellingen"));
    // A search with the plain mask skips names that begin with a dot. If the existence check did
    // the same, this file would be overwritten without a question.
    boxes().expect(at(".instellingen"), box::kOkCancel, kReplaceTitle, box::kAnswerCancel);
    EXPECT_EQ(open(name, "OUTPUT-BINARY"), -1);
    EXPECT_EQ(readFile(dir / ".instellingen"), "bewaren");
}

TEST_F(FileOpenTest, OutputIntoAMissingDirectoryCreatesBothLevelsAfterTwoQuestions) {
    const std::string deeper = at("nieuw") + "/diep/";
    Variant name(deeper + "out.txt");
    // The questions go from the deepest directory up to its parent. The directories themselves can
    // only be made the other way round, since "diep" needs "nieuw" to exist.
    boxes().expect(deeper, box::kOkCancel, kCreateTitle, box::kAnswerOk);
    boxes().expect(at("nieuw") + "/", box::kOkCancel, kCreateTitle, box::kAnswerOk);
    ASSERT_EQ(open(name, "OUTPUT"), 1);
    writeAndClose(1, "hier");
    EXPECT_EQ(readFile(deeper + "out.txt"), "hier");
    EXPECT_EQ(name, Variant(deeper + "out.txt"));
}

TEST_F(FileOpenTest, ACancelledDirectoryQuestionEndsTheOpenAndCreatesNothing) {
    Variant name(at("nieuw") + "/out.bin");
    // One refusal ends the open with -1; no file dialog follows.
    boxes().expect(at("nieuw") + "/", box::kOkCancel, kCreateTitle, box::kAnswerCancel);
    EXPECT_EQ(open(name, "OUTPUT-BINARY"), -1);
    EXPECT_FALSE(fs::exists(dir / "nieuw"));
}

TEST_F(FileOpenTest, InputIntoAMissingDirectoryNeverOffersToCreateIt) {
    // The binary keywords create a missing file, but that does not extend to a missing directory.
    // All three fall back to the dialog, and no create question is queued.
    for (const char* keyword : {"INPUT", "INPUT-BINARY", "INPUT-BINARY-SHARED"}) {
        Variant name(at("nieuw") + "/a.txt");
        dialogs().answer(std::nullopt);
        EXPECT_EQ(open(name, keyword), -1) << keyword;
    }
    EXPECT_EQ(dialogs().shown().size(), 3u);
    EXPECT_EQ(dialogs().shown()[0].properties.dialogTitle, notFoundTitle(at("nieuw") + "/a.txt"));
    EXPECT_FALSE(fs::exists(dir / "nieuw"));
}

TEST_F(FileOpenTest, ADirectoryThatMayNotBeWrittenShowsTheDialogNotTheDirectoryQuestion) {
    fs::create_directory(dir / "dicht");
    // Read and search permission without write: the directory can be found, but no file can be
    // made in it.
    fs::permissions(dir / "dicht", fs::perms::owner_read | fs::perms::owner_exec);
    PermissionsEnforced enforced;
    Variant name(at("dicht/out.txt"));
    dialogs().answer(std::nullopt);
    EXPECT_EQ(open(name, "OUTPUT"), -1);
    // The title says the file was not found although the cause is a refused access. Only a missing
    // path leads to the question about creating a directory.
    EXPECT_EQ(onlyDialog().properties.dialogTitle, notFoundTitle(at("dicht/out.txt")));
    EXPECT_EQ(onlyDialog().kind, FileDialogKind::Save);
}

TEST_F(FileOpenTest, OutputQuOpensTheChosenNameWithItsFilePartInUpperCase) {
    Variant name("report.txt");
    // The answer is in lower case. The open changes just the file part, so the directory keeps its
    // spelling and the path still leads to the scratch directory.
    dialogs().answer(at("report.txt"));
    ASSERT_EQ(open(name, "OUTPUT-QU", Variant(dir.path().string())), 1);
    openFiles().close(1);
    EXPECT_EQ(name, Variant(at("REPORT.TXT")));
    EXPECT_TRUE(fs::exists(dir / "REPORT.TXT"));
    EXPECT_FALSE(fs::exists(dir / "report.txt"));

    const auto& shown = onlyDialog();
    EXPECT_EQ(shown.kind, FileDialogKind::Save);
    // The title shows the name as passed, without the FileDir; the directory goes to the dialog
    // separately as its starting place.
    EXPECT_EQ(shown.properties.dialogTitle, "Geef de plaats van bestand: report.txt");
    EXPECT_EQ(shown.properties.fileName, "report.txt");
    EXPECT_EQ(shown.properties.initDir, dir.path().string());
    EXPECT_EQ(shown.properties.filter, kAllFilesFilter);
    EXPECT_EQ(shown.properties.flags, kSaveDialogFlags);

    // The upper-cased name exists now: the replace question names it.
    Variant again("report.txt");
    dialogs().answer(at("report.txt"));
    boxes().expect(at("REPORT.TXT"), box::kOkCancel, kReplaceTitle, box::kAnswerCancel);
    EXPECT_EQ(open(again, "OUTPUT-QU", Variant(dir.path().string())), -1);
}

TEST_F(FileOpenTest, ACancelledNameDialogEmptiesTheNameAndOpensNothing) {
    // These keywords ask for a name before they try to open anything, even when the caller already
    // gives a full path.
    for (const char* keyword :
         {"INPUT-Q", "OUTPUT-Q", "APPEND-Q", "BINARY-Q", "INPUT-BINARY-Q", "OUTPUT-BINARY-Q"}) {
        Variant name(at("a.txt"));
        dialogs().answer(std::nullopt);
        EXPECT_EQ(open(name, keyword), -1) << keyword;
        EXPECT_EQ(name, Variant("")) << keyword;
    }
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(dialogs().shown()[0].properties.dialogTitle,
              "Geef de plaats van bestand: " + at("a.txt"));
    // Dialogs are kept in the order of the keywords above, so index 0 belongs to INPUT-Q and index
    // 1 to OUTPUT-Q.
    EXPECT_EQ(dialogs().shown()[0].kind, FileDialogKind::Open);
    EXPECT_EQ(dialogs().shown()[1].kind, FileDialogKind::Save);
}

TEST_F(FileOpenTest, OutputBinaryQAsksForTheNameThenForReplacingThenEmpties) {
    writeFile(dir / "data.bin", "een lange oude inhoud");
    Variant name("data.bin");
    dialogs().answer(at("data.bin"));
    // The replace question concerns the name chosen in the dialog, so it can only come after it.
    boxes().expect(at("data.bin"), box::kOkCancel, kReplaceTitle, box::kAnswerOk);
    ASSERT_EQ(open(name, "OUTPUT-BINARY-Q", Variant(dir.path().string())), 1);
    // The length must be 0 before the write: "kort" covers 4 of the 21 old bytes, and the rest
    // would otherwise remain behind it.
    EXPECT_EQ(openFiles().length(1), 0);
    openFiles().writeAt(1, 0, "kort");
    openFiles().close(1);
    EXPECT_EQ(readFile(dir / "data.bin"), "kort");
}

TEST_F(FileOpenTest, AppendAndBinaryKeepWhatTheFileHolds) {
    writeFile(dir / "log.txt", "eerste\r\n");
    Variant name(at("log.txt"));
    ASSERT_EQ(open(name, "append"), 1);
    writeAndClose(1, "tweede\r\n");
    EXPECT_EQ(readFile(dir / "log.txt"), "eerste\r\ntweede\r\n");

    // None of these keywords empties an existing file or asks about it, so opening and closing
    // leaves both lines in place.
    for (const char* keyword : {"BINARY", "BINARY-WRITE", "INPUT-BINARY"}) {
        ASSERT_EQ(open(name, keyword), 1) << keyword;
        openFiles().close(1);
    }
    EXPECT_EQ(readFile(dir / "log.txt"), "eerste\r\ntweede\r\n");
}

TEST_F(FileOpenTest, BinaryInputKeywordsCreateAMissingFileEmpty) {
    for (const char* keyword : {"INPUT-BINARY", "INPUT-BINARY-SHARED"}) {
        // Each keyword gets its own file name; with a shared one the second round would find the
        // file made by the first.
        const std::string file = at(std::string(keyword) + ".bin");
        Variant name(file);
        ASSERT_EQ(open(name, keyword), 1) << keyword;
        EXPECT_EQ(openFiles().length(1), 0);
        openFiles().close(1);
        EXPECT_TRUE(fs::is_regular_file(file)) << keyword;
    }
}

TEST_F(FileOpenTest, AnUnknownKeywordShowsItsBoxAndOpensNothing) {
    writeFile(dir / "a.txt", "a");
    // Keywords are compared without trimming, so "INPUT" with a trailing blank is unknown. The
    // empty keyword is unknown too and does not fall back to a default.
    for (const char* keyword : {"INPUT ", "READ", ""}) {
        Variant name(at("a.txt"));
        // The offending keyword itself is the title of the box.
        boxes().expect("Onbekende open opdracht aangetroffen", box::kOk, std::string(keyword));
        EXPECT_EQ(open(name, keyword), -1) << keyword;
        EXPECT_EQ(name, Variant(at("a.txt")));
    }
    EXPECT_FALSE(openFiles().isOpen(1));
    // The keyword in lower case is the keyword.
    Variant name(at("a.txt"));
    EXPECT_EQ(open(name, "input"), 1);
}

TEST_F(FileOpenTest, QuietInputKeywordsWriteALineInsteadOfAsking) {
    Variant name("missing.txt");
    // The directory already ends in a separator and the quiet join adds another. Unlike INPUT,
    // this keyword does not collapse the pair, so the log line shows both.
    EXPECT_EQ(open(name, "INPUT-SHARED-NQ", Variant(dirWithSeparator())), -1);
    // The quiet join keeps the doubled separator and writes the joined name.
    EXPECT_EQ(logText(),
              "File: " + dir.path().string() + "//missing.txt Bestand niet gevonden( 53)\r\n");
    EXPECT_EQ(name, Variant("missing.txt"));

    // Clears the first line, so that the next comparison sees only what the second open writes.
    messages::alg().ClearAlg();
    // Binary shared creates a missing file, so only a missing directory fails; the line names
    // the file as passed.
    Variant binary("x.bin");
    EXPECT_EQ(open(binary, "input-binary-shared-nq", Variant(at("nodir"))), -1);
    EXPECT_EQ(logText(), "File: x.bin Pad niet gevonden( 76)\r\n");
    EXPECT_FALSE(fs::exists(dir / "nodir"));
}

TEST_F(FileOpenTest, QuietInputKeywordsOpenTheJoinedNameAndLeaveTheCallersName) {
    writeFile(dir / "a.txt", "stil");
    Variant name("a.txt");
    // The quiet keyword joins the directory for the open only; INPUT would have stored the joined
    // path in the caller's variable.
    ASSERT_EQ(open(name, "INPUT-SHARED-NQ", Variant(dir.path().string())), 1);
    EXPECT_EQ(openFiles().readRest(1), "stil");
    EXPECT_EQ(name, Variant("a.txt"));

    Variant full(at("a.txt"));
    // File 1 is still open, so this open gets the next number.
    ASSERT_EQ(open(full, "INPUT-BINARY-SHARED-NQ"), 2);
    // Asks for 10 bytes from a file of 4 and gets the 4 that are there, without a failure.
    EXPECT_EQ(openFiles().readAt(2, 0, 10), "stil");
    EXPECT_EQ(logText(), "");
}

TEST_F(FileOpenTest, FileDialogForAFailedOpenStartsInTheFilesDirectoryWithItsName) {
    fs::create_directory(dir / "in");
    writeFile(dir / "in" / "b.txt", "b");
    Variant name(at("in/a.txt"));
    dialogs().answer(at("in/b.txt"));
    // Answers 0 for a chosen file and -1 for a cancelled dialog, not a file number; the choice
    // itself comes back through the name.
    EXPECT_EQ(FileOpenDialog(name, Variant(""), Variant("INPUT"), Variant("E")), 0);
    EXPECT_EQ(name, Variant(at("in/b.txt")));
    const auto& shown = onlyDialog();
    EXPECT_EQ(shown.properties.dialogTitle, notFoundTitle(at("in/a.txt")));
    EXPECT_EQ(shown.properties.initDir, at("in") + "/");
    EXPECT_EQ(shown.properties.fileName, "a.txt");
}

TEST_F(FileOpenTest, FileDialogKindFollowsTheModeAndAnEmptyNameAsksForOne) {
    struct Case {
        const char* mode;
        FileDialogKind kind;
    };
    // The dialog kind depends on the whole keyword, in either case, not on how it begins.
    // OUTPUT-NT, OUTPUT-BINARY-NQ and BINARY-WRITE therefore get the Open dialog, as does an empty
    // mode.
    const Case cases[] = {
        {"OUTPUT", FileDialogKind::Save},           {"output-q", FileDialogKind::Save},
        {"OUTPUT-BINARY", FileDialogKind::Save},    {"OUTPUT-BINARY-Q", FileDialogKind::Save},
        {"OUTPUT-QU", FileDialogKind::Save},        {"APPEND", FileDialogKind::Save},
        {"APPEND-Q", FileDialogKind::Save},         {"BINARY", FileDialogKind::Save},
        {"BINARY-Q", FileDialogKind::Save},         {"OUTPUT-NT", FileDialogKind::Open},
        {"OUTPUT-BINARY-NQ", FileDialogKind::Open}, {"INPUT", FileDialogKind::Open},
        {"BINARY-WRITE", FileDialogKind::Open},     {"", FileDialogKind::Open},
    };
    for (const Case& c : cases) {
        Variant name("");
        dialogs().answer(std::nullopt);
        EXPECT_EQ(FileOpenDialog(name, Variant(""), Variant(c.mode), Variant("Q")), -1);
        const auto& shown = dialogs().shown().back();
        EXPECT_EQ(shown.kind, c.kind) << c.mode;
        EXPECT_EQ(shown.properties.flags,
                  c.kind == FileDialogKind::Save ? kSaveDialogFlags : kOpenDialogFlags)
            << c.mode;
        EXPECT_EQ(shown.properties.dialogTitle, "Geef de bestandsnaam:");
        // An empty name has no directory part to start in, so the dialog begins in the current
        // directory.
        EXPECT_EQ(shown.properties.initDir, fs::current_path().string());
    }
}

TEST_F(FileOpenTest, GetFileReadsTheWholeFileAsWindows1252AndClosesIt) {
    // The explicit length of 14 keeps the null byte and the text behind it. In the result the euro
    // sign takes 3 bytes and the é 2, which makes 14 + 2 + 1 = 17.
    writeFile(dir / "a.bin", std::string("\x80 caf\xE9\r\n\0einde", 14));
    writeFile(dir / "empty.txt", "");
    Variant name(at("a.bin"));
    EXPECT_EQ(GetFile(name), std::string("€ café\r\n\0einde", 17));
    EXPECT_FALSE(openFiles().isOpen(1));

    Variant empty(at("empty.txt"));
    EXPECT_EQ(GetFile(empty), "");
    // A missing name is created empty, so it reads as the empty text too.
    Variant missing(at("missing.txt"));
    EXPECT_EQ(GetFile(missing), "");
    EXPECT_TRUE(fs::is_regular_file(dir / "missing.txt"));
    EXPECT_EQ(logText(), "");
}

TEST_F(FileOpenTest, GetFileOfAFileThatCannotBeOpenedLogsAndAnswersError) {
    Variant name(at("nodir/a.txt"));
    // GetFile creates a missing file, but here the directory is missing too, so the open fails and
    // shows the dialog. Cancelling it leads to the error text and the log line.
    dialogs().answer(std::nullopt);
    EXPECT_EQ(GetFile(name), "*ERROR*");
    EXPECT_EQ(name, Variant(""));
    EXPECT_EQ(logText(), "GetFile: Geen bestand opgegeven\r\n");
    EXPECT_EQ(onlyDialog().properties.dialogTitle, notFoundTitle(at("nodir/a.txt")));
}

TEST_F(FileOpenTest, PutFileReplacesWithoutAQuestionOnlyWithReplace) {
    writeFile(dir / "a.txt", "een oude en langere inhoud");
    Variant name(at("a.txt"));
    EXPECT_TRUE(PutFile(name, Variant("€ nieuw"), true));
    // The euro sign goes out as the single byte 0x80, the reverse of the conversion in GetFile.
    // The longer old contents leave no tail behind.
    EXPECT_EQ(readFile(dir / "a.txt"), "\x80 nieuw");
    EXPECT_FALSE(openFiles().isOpen(1));

    boxes().expect(at("a.txt"), box::kOkCancel, kReplaceTitle, box::kAnswerCancel);
    // Without the third argument PutFile asks first, and a refusal comes back as false with the
    // file unchanged.
    EXPECT_FALSE(PutFile(name, Variant("niet geschreven")));
    EXPECT_EQ(readFile(dir / "a.txt"), "\x80 nieuw");

    boxes().expect(at("a.txt"), box::kOkCancel, kReplaceTitle, box::kAnswerOk);
    EXPECT_TRUE(PutFile(name, Variant("kort")));
    EXPECT_EQ(readFile(dir / "a.txt"), "kort");
    EXPECT_EQ(GetFile(name), "kort");

    Variant fresh(at("fresh.txt"));
    EXPECT_TRUE(PutFile(fresh, Variant(int16_t(42))));  // a number is written as its text
    EXPECT_EQ(readFile(dir / "fresh.txt"), "42");
}

TEST_F(FileOpenTest, PutFileOfANullBufferFailsBeforeTouchingTheFile) {
    writeFile(dir / "a.txt", "blijft");
    Variant name(at("a.txt"));
    // With replace set, no question stands between the call and emptying the file. The null must
    // therefore be refused before the open, or the old contents would be lost.
    EXPECT_EQ(testing::failureOf([&] { PutFile(name, Variant::null(), true); }),
              failures::kInvalidUseOfNull);
    EXPECT_EQ(readFile(dir / "a.txt"), "blijft");
}

}  // namespace
}  // namespace quandrel::fileutil
