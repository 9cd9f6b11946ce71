/*
 * Tests message boxes at three levels: the scripted service, the scope that installs services, and
 * the defaults on a thread where nothing was installed. The scripted service compares each box
 * shown with the next expectation and still returns an answer on a mismatch. Differences are
 * gathered as text, one line each, which verify() hands back, so a test has to call it to see
 * them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_box.h"
#include "platform/services.h"
#include "support/scripted.h"

namespace quandrel::platform {
namespace {

// A title left out stays nullopt, which the scripted service tells apart from an empty string.
MessageBoxRequest request(std::string prompt, int32_t code,
                          std::optional<std::string> title = std::nullopt) {
    return {std::move(prompt), code, std::move(title), {}, 0};
}

TEST(ScriptedMessageBoxes, AnswersExpectedBoxesInTurnAndRecordsThem) {
    ScriptedMessageBoxes boxes;
    boxes.expect("Tabel bezet. Opnieuw?", 36, "Dbase", box::kAnswerYes);
    // With no answer given, the expectation answers OK, as the second show below confirms.
    boxes.expect("Klaar", 64, std::nullopt);
    EXPECT_EQ(boxes.show(request("Tabel bezet. Opnieuw?", 36, "Dbase")), box::kAnswerYes);
    EXPECT_EQ(boxes.show(request("Klaar", 64)), box::kAnswerOk);
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_EQ(boxes.shown()[0].title, std::optional<std::string>("Dbase"));
    EXPECT_EQ(boxes.shown()[1].title, std::nullopt);
    EXPECT_EQ(boxes.verify(), "");
}

TEST(ScriptedMessageBoxes, ReportsUnexpectedDifferentAndUnshownBoxes) {
    {
        SCOPED_TRACE("a box nobody expected: answered with the negative button");
        ScriptedMessageBoxes boxes;
        EXPECT_EQ(boxes.show(request("Vraag?", 36, "T")), box::kAnswerNo);
        // Code 0 gets Cancel here, while the unattended services further down answer the same code
        // with OK.
        EXPECT_EQ(boxes.show(request("Melding", 0)), box::kAnswerCancel);
        EXPECT_EQ(boxes.verify(),
                  "unexpected box {prompt \"Vraag?\", code 36, title \"T\"}\n"
                  "unexpected box {prompt \"Melding\", code 0, title (none)}\n");
        EXPECT_EQ(boxes.shown().size(), 2u) << "recorded all the same";
    }
    {
        SCOPED_TRACE("an empty title is not the same as no title");
        ScriptedMessageBoxes boxes;
        boxes.expect("Tekst", 0, std::nullopt, box::kAnswerOk);
        // A box that differs still uses up the expectation and gets its answer, so verify() has
        // one line and no "never shown" line.
        EXPECT_EQ(boxes.show(request("Tekst", 0, "")), box::kAnswerOk);
        EXPECT_EQ(boxes.verify(),
                  "box {prompt \"Tekst\", code 0, title \"\"} where "
                  "{prompt \"Tekst\", code 0, title (none)} was expected\n");
    }
    {
        SCOPED_TRACE("an expected box that never came");
        ScriptedMessageBoxes boxes;
        boxes.expect("Nooit", 16, "Fout");
        EXPECT_EQ(boxes.verify(),
                  "expected box never shown {prompt \"Nooit\", code 16, title \"Fout\"}\n");
        // Drops the pending expectation, so the next verify() comes back empty.
        boxes.clear();
        EXPECT_EQ(boxes.verify(), "");
    }
}

TEST(ScopedServices, InstallsForItsLifetimeAndRestoresAfterwards) {
    auto outer = std::make_shared<ScriptedMessageBoxes>();
    // Only the message box slot is filled; the other four services are null and this test doesn't
    // use them.
    ScopedServices outerScope({outer, nullptr, nullptr, nullptr, nullptr});
    {
        auto inner = std::make_shared<ScriptedMessageBoxes>();
        ScopedServices innerScope({inner, nullptr, nullptr, nullptr, nullptr});
        inner->expect("binnen", 0, std::nullopt);
        EXPECT_EQ(messageBox("binnen"), box::kAnswerOk);
        EXPECT_EQ(inner->verify(), "");
    }
    // The inner scope has ended, so messageBox reaches the outer service again. A box that had
    // wrongly reached it earlier would appear in its verify() as unexpected.
    outer->expect("buiten", 4, "T", box::kAnswerNo);
    EXPECT_EQ(messageBox("buiten", 4, "T"), box::kAnswerNo);
    EXPECT_EQ(outer->verify(), "");
}

TEST(UnattendedServices, AnswerEveryBoxWithItsSafeButtonAndCancelEveryDialog) {
    // What a host that installs nothing gets, on a thread of its own with no services yet.
    std::vector<int32_t> answers;
    // Starts with a value, so that nullopt at the end proves the dialog was asked and cancelled.
    std::optional<std::string> chosen = "not asked";
    std::thread([&] {
        for (int32_t code : {0, 1, 3, 4, 16 + 4, 64})
            answers.push_back(messageBox("Doorgaan?", code, "Vraag"));
        chosen = fileDialogService().show(FileDialogKind::Open, FileDialogProperties{});
    }).join();
    // In order of code: 0 gives OK, 1 and 3 Cancel, 4 No, 20 No and 64 OK. Adding 16 to 4 leaves
    // the answer unchanged.
    EXPECT_EQ(answers, (std::vector<int32_t>{box::kAnswerOk, box::kAnswerCancel, box::kAnswerCancel,
                                             box::kAnswerNo, box::kAnswerNo, box::kAnswerOk}));
    EXPECT_EQ(chosen, std::nullopt);
}

}  // namespace
}  // namespace quandrel::platform
