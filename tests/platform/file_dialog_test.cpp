/*
 * Drives CommonDialog against a scripted dialog service that replays queued answers. Each fixture
 * test queues its answers through dialogs() before calling showOpen or showSave, because a dialog
 * with no answer waiting counts as unexpected and is cancelled. The properties object carries data
 * both ways: the service receives it as the request, and a confirmed name is written back into it.
 * The last test drives the scripted service directly, without the fixture.
 */
#include "platform/common_dialog.h"

#include <gtest/gtest.h>

#include <sstream>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "support/fixture.h"

namespace quandrel::platform {
namespace {

class CommonDialogTest : public quandrel::testing::PlatformTest {
  protected:
    CommonDialog dialog;
};

TEST_F(CommonDialogTest, AConfirmedNameSetsFileNameAndItsLastComponentAsFileTitle) {
    dialogs().answer("/data/ontvangen/contract 7.XML");
    // Answers are used in the order queued: the first goes to showOpen, this one to showSave.
    dialogs().answer("los.xml");
    dialog.showOpen();
    EXPECT_EQ(dialog.properties.fileName, "/data/ontvangen/contract 7.XML");
    EXPECT_EQ(dialog.properties.fileTitle, "contract 7.XML");
    dialog.showSave();
    EXPECT_EQ(dialog.properties.fileName, "los.xml");
    // A name without a directory is its own last component.
    EXPECT_EQ(dialog.properties.fileTitle, "los.xml");
}

TEST_F(CommonDialogTest, TheServiceSeesThePropertiesAndTheKind) {
    dialog.properties.dialogTitle = "Kies de invoermap";
    dialog.properties.filter = "XML-bestanden|*.XML|Alle bestanden|*.*";
    dialog.properties.initDir = "/data/ontvangen";
    dialog.properties.flags = dialogflags::kPathMustExist | dialogflags::kHideReadOnly;
    dialogs().answer("/data/ontvangen/a.XML");
    dialog.showSave();
    ASSERT_EQ(dialogs().shown().size(), 1u);
    const auto& shown = dialogs().shown()[0];
    EXPECT_EQ(shown.kind, FileDialogKind::Save);
    EXPECT_EQ(shown.properties.dialogTitle, "Kies de invoermap");
    EXPECT_EQ(shown.properties.filter, "XML-bestanden|*.XML|Alle bestanden|*.*");
    EXPECT_EQ(shown.properties.initDir, "/data/ontvangen");
    // The literal, 0x800 | 0x4, pins the numeric values of the two flags, so renumbering either
    // constant fails here.
    EXPECT_EQ(shown.properties.flags, 0x804);
}

TEST_F(CommonDialogTest, CancelWithCancelErrorRaisesTheCancelFailure) {
    dialog.properties.cancelError = true;
    dialog.properties.fileName = "/oud/bestand.xml";
    dialogs().answer(std::nullopt);
    try {
        dialog.showOpen();
        FAIL() << "cancel did not raise";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), failures::kDialogCancelled);
        EXPECT_EQ(f.number(), 32755);
    }
    // Checked after the catch, because raising the failure must not clear the earlier name.
    EXPECT_EQ(dialog.properties.fileName, "/oud/bestand.xml");
}

TEST_F(CommonDialogTest, CancelWithoutCancelErrorLeavesTheNames) {
    dialog.properties.fileName = "/oud/bestand.xml";
    dialog.properties.fileTitle = "bestand.xml";
    dialogs().answer(std::nullopt);
    EXPECT_NO_THROW(dialog.showSave());
    EXPECT_EQ(dialog.properties.fileName, "/oud/bestand.xml");
    EXPECT_EQ(dialog.properties.fileTitle, "bestand.xml");
}

TEST(ScriptedFileDialog, AnUnexpectedDialogCancelsAndIsReported) {
    ScriptedFileDialog dialogs;
    FileDialogProperties properties;
    properties.dialogTitle = "Openen";
    EXPECT_EQ(dialogs.show(FileDialogKind::Open, properties), std::nullopt);
    EXPECT_EQ(dialogs.verify(), "unexpected file dialog titled \"Openen\"\n");

    ScriptedFileDialog unused;
    unused.answer("/a");
    // The opposite mismatch: an answer still queued at verify() is reported too.
    EXPECT_EQ(unused.verify(), "1 expected file dialog(s) never shown\n");
}

}  // namespace
}  // namespace quandrel::platform
