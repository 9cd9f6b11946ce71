// The upload control without a face: its members, the file list and the two commands, on real
// directories and a real database of each engine.
#include "control/upload_data.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "dbase/registry.h"
#include "support/import_fixture.h"

namespace quandrel::control {
namespace {

using testing::Rows;
using testing::writeFile;
namespace fs = std::filesystem;

// A document that is stored without trouble. Tests reuse it under several file names, and each
// stored file adds its own row to Main.
const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";
// The same document with an empty Nr, which draws failure 3315 on Polis.Nr and makes the whole
// file be refused.
const std::string kRefused =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr></Nr></Polis></CONTRACT></B>";

class UploadDataTest : public testing::EngineImportTest {
  protected:
    UploadDataTest() : control(list) {}
    void SetUp() override {
        EngineImportTest::SetUp();
        // A skip in the base SetUp only leaves that function, so it has to be asked for here;
        // otherwise the lines below would use a database that was not opened.
        if (IsSkipped())
            return;
        Variant ws = std::static_pointer_cast<Object>(database.workspace);
        Variant db = std::static_pointer_cast<Object>(database.database);
        dbase::resetRegistry();  // the control registers them itself
        control.SetWS(ws);
        control.SetDatabase(db);
    }
    void listReceived() {
        Variant dir = received.string();
        control.InputDirectory(dir);
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : list.entries())
            names.push_back(e.text);
        return names;
    }
    // The box that opens each press of the button: the version in its text, and the last value
    // given to Online between the angle brackets of its title. A control that never got an Online
    // value shows "><".
    void expectTryout(const std::string& version = "0.3.3", const std::string& online = "") {
        boxes().expect("Tryout:" + version, 16, ">" + online + "<");
    }
    // A refused file first shows the failure with the field it concerns, under a title naming the
    // CONTRACT step, and then what expectAbandoned announces.
    void expectRefused() {
        boxes().expect("3315 - " + failures::describe(3315) + " (Polis.Nr)", 0,
                       "StoreXML: Foutje CONTRACT ");
        expectAbandoned();
    }

    // The control works on this list for as long as it lives, so the list is declared first: it is
    // built before the control and destroyed after it.
    FileListModel list;
    UploadData control;
};

// A second control is made here because the fixture's own has already been given a database, which
// changes DbMain.
TEST_P(UploadDataTest, ANewControlShowsItsVersionAndHoldsNothing) {
    FileListModel fresh;
    UploadData other(fresh);
    EXPECT_EQ(fresh.statusText(), "0.3.3");
    EXPECT_EQ(other.Version, Variant("0.3.3"));
    EXPECT_TRUE(other.DbMain.isEmpty());
    EXPECT_EQ(fresh.entryCount(), 0);
    EXPECT_EQ(other.ScaleWidth, Variant(9720.0f));
    EXPECT_EQ(other.ScaleHeight, Variant(3120.0f));
}

// Repeating a value is not filtered out: three assignments give three boxes and three change
// notices. An empty Variant shows as an empty text.
TEST_P(UploadDataTest, OnlineShowsEveryValueItIsGiven) {
    boxes().expect("aan", 0, std::nullopt);
    boxes().expect("aan", 0, std::nullopt);
    boxes().expect("", 0, std::nullopt);
    control.setOnline(Variant("aan"));
    control.setOnline(Variant("aan"));
    control.setOnline(Variant());
    EXPECT_EQ(list.changedProperties(), (std::vector<std::string>{"Online", "Online", "Online"}));
}

TEST_P(UploadDataTest, SetDatabaseMakesDbMain40AndAnotherDbMainIsUsedByTheNextFile) {
    EXPECT_EQ(control.DbMain, Variant(int16_t(40)));
    receive("a.xml", kPolis);
    listReceived();
    list.selectAll();
    // The slot is looked up when a file is processed and not remembered from SetDatabase, so a
    // change just before the click already counts.
    control.DbMain = int16_t(12);
    expectTryout();
    // Slot 12 holds no database: the first open fails there, and the file is not stored.
    boxes().expect(
        "Fout # 91 was aangemaakt door Quandrel\r" + failures::describe(91) + "\r\n\r\nMain", 0,
        "Open Recordset: Fout");
    // The first box has already told failure 91, and the one for the CONTRACT step carries number
    // 0 and no description.
    boxes().expect("0 - ", 0, "StoreXML: Foutje CONTRACT ");
    expectAbandoned();
    control.cmdQuandrelClick();
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.xml"}));
    EXPECT_TRUE(table("Main").empty());
}

// The box reads Version at the moment of the click, while the status text was set when the control
// was made and does not follow it.
TEST_P(UploadDataTest, AssigningVersionChangesTheTryoutBoxButNotTheStatus) {
    control.Version = "9.9";
    boxes().expect("aan", 0, std::nullopt);
    control.setOnline(Variant("aan"));
    expectTryout("9.9", "aan");
    control.cmdQuandrelClick();
    EXPECT_EQ(list.statusText(), "0.3.3");
}

// The registry belongs to the thread and not to a control: SetWS on the second control replaces
// the workspace that the fixture's control registered.
TEST_P(UploadDataTest, RegistrationsAreSharedByEveryControlOnTheThread) {
    FileListModel otherList;
    UploadData other(otherList);
    auto second = apps::openDatabase((scratch / "tweede.sqlite").string());
    Variant ws = std::static_pointer_cast<Object>(second.workspace);
    other.SetWS(ws);
    EXPECT_EQ(dbase::registry().DbaseWs(), second.workspace);
}

// The extension is matched without regard to case and the name is listed unchanged. A directory is
// passed over even when its name ends in .xml.
TEST_P(UploadDataTest, ListsTheXmlFilesOfTheDirectoryAsTheyAreNamed) {
    receive("Een.XML", kPolis);
    receive("twee.xml", kPolis);
    receive("drie.txt", "x");
    fs::create_directory(received / "map.xml");
    listReceived();
    EXPECT_EQ(entries(), (std::vector<std::string>{"Een.XML", "twee.xml"}));
    // A second call lists them again: the list is appended to, never emptied.
    listReceived();
    EXPECT_EQ(list.entryCount(), 4);
}

TEST_P(UploadDataTest, AnEmptyDirectoryNameMeansTheCurrentDirectory) {
    receive("a.xml", kPolis);
    // The current directory holds for the whole process, so it is put back straight after the
    // call, before a failing check could leave it changed for later tests.
    const fs::path before = fs::current_path();
    fs::current_path(received);
    Variant empty = "";
    control.InputDirectory(empty);
    fs::current_path(before);
    // The control keeps the full path it found, not the empty name, so the later return to the old
    // directory does not affect it.
    EXPECT_EQ(control.inputDirectoryPath(), Variant(received.string()));
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.xml"}));
}

// The dialog returns a file name, of which only the folder counts: "Project" need not exist and is
// cut off. The list is then filled from the chosen folder alone, so x.xml from the directory first
// given does not appear.
TEST_P(UploadDataTest, AnUnusableDirectoryAsksForAFolder) {
    fs::create_directories(scratch / "Ontvangen");
    writeFile(scratch / "Ontvangen" / "x.xml", kPolis);
    receive("a.xml", kPolis);
    // The user goes into the received folder and confirms the proposed name.
    dialogs().answer((received / "Project").string());
    Variant dir = (scratch / "Ontvangen").string();
    control.InputDirectory(dir);
    // This has to stop the test when it fails, since the next line takes the first dialog by
    // index.
    ASSERT_EQ(dialogs().shown().size(), 1u);
    const auto& shown = dialogs().shown()[0];
    EXPECT_EQ(shown.kind, platform::FileDialogKind::Open);
    EXPECT_TRUE(shown.properties.cancelError);
    EXPECT_EQ(shown.properties.dialogTitle, "Select Folders");
    EXPECT_EQ(shown.properties.filter, "All files (*.*)|*.*");
    EXPECT_EQ(shown.properties.fileName, "Project");
    EXPECT_EQ(shown.properties.initDir, "/");
    EXPECT_EQ(shown.properties.flags, 4);
    // The folder keeps its case and loses its final separator.
    EXPECT_EQ(control.inputDirectoryPath(), Variant(received.string()));
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.xml"}));
}

TEST_P(UploadDataTest, CancellingTheFolderDialogFailsTheCall) {
    // No answer stands for the user pressing Cancel, which with cancelError set comes back as a
    // failure.
    dialogs().answer(std::nullopt);
    Variant dir = scratch.path().string();
    try {
        control.InputDirectory(dir);
        FAIL() << "the cancelled dialog did not reach the host";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), failures::kDialogCancelled);
    }
    // The directory was already recorded when the dialog failed, so it stays as given, while
    // nothing has been listed.
    EXPECT_EQ(control.inputDirectoryPath(), dir);
    EXPECT_EQ(list.entryCount(), 0);
}

// A stored file leaves the list during the walk. Once 1.xml is gone, 2.xml moves from index 1 to 0
// with its selection, so a walk that simply stepped on to index 1 would miss it.
TEST_P(UploadDataTest, TheButtonStoresTheSelectedEntriesTopToBottom) {
    for (const char* name : {"1.xml", "2.xml", "3.xml", "4.xml", "5.xml"})
        receive(name, kPolis);
    listReceived();
    list.select(0);
    list.select(1);
    expectTryout();
    expectStored((received / "1.xml").string());
    expectStored((received / "2.xml").string());
    control.cmdQuandrelClick();
    EXPECT_EQ(entries(), (std::vector<std::string>{"3.xml", "4.xml", "5.xml"}));
    for (const auto& e : list.entries())
        EXPECT_FALSE(e.selected);
    EXPECT_EQ(table("Main").size(), 2u);
}

// The refused 1.xml stays at index 0, so the walk must move past it. From there 2.xml and then
// 3.xml are each met at index 1, as every stored entry makes room for the next.
TEST_P(UploadDataTest, ARefusedFileKeepsItsEntryAndTheWalkGoesOn) {
    receive("1.xml", kRefused);
    receive("2.xml", kPolis);
    receive("3.xml", kPolis);
    listReceived();
    list.selectAll();
    expectTryout();
    expectRefused();
    expectStored((received / "2.xml").string());
    expectStored((received / "3.xml").string());
    control.cmdQuandrelClick();
    EXPECT_EQ(entries(), (std::vector<std::string>{"1.xml"}));
    // The entry also stays selected, so another press of the button would try the file again.
    EXPECT_TRUE(list.isSelected(0));
}

TEST_P(UploadDataTest, WithAnEmptyListTheButtonShowsOnlyItsFirstBox) {
    expectTryout();
    control.cmdQuandrelClick();
}

// Unlike the button, a double click removes the entry even when the file is refused, and it shows
// no Tryout box. Only the entry goes: a refused file stays in its directory.
TEST_P(UploadDataTest, ADoubleClickDropsItsEntryWhateverTheOutcome) {
    receive("1.xml", kRefused);
    receive("2.xml", kPolis);
    listReceived();
    list.setCurrentIndex(0);
    expectRefused();
    control.lstFilenamesDblClick();
    EXPECT_EQ(entries(), (std::vector<std::string>{"2.xml"}));
    EXPECT_TRUE(fs::exists(received / "1.xml"));

    // The removal moved 2.xml up to index 0, and it is made current again explicitly before the
    // next double click.
    list.setCurrentIndex(0);
    expectStored((received / "2.xml").string());
    control.lstFilenamesDblClick();
    EXPECT_EQ(list.entryCount(), 0);
    // No current entry: nothing to process, nothing removed.
    control.lstFilenamesDblClick();
}

INSTANTIATE_TEST_SUITE_P(Engines, UploadDataTest, testing::allEngines(), testing::engineName);

}  // namespace
}  // namespace quandrel::control
