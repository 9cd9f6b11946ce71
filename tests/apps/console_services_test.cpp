// The console faces of the command-line host: boxes on standard error answered by a policy, and
// a file dialog that reads a path only when it may ask.
#include "console_services.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace quandrel::apps {
namespace {

namespace box = platform::box;

// Drives ConsoleMessageBoxes and ConsoleFileDialog with string streams in place of the console, so
// that what is printed, what is read and what is answered can be checked apart. The helper builds
// the box to show, where a title left out is not the same as an empty one. Under Yes or No the
// answer comes from the policy and the input stays unread; under Ask a line is taken from it when
// there is a choice to make. Two objects may share the streams, the second reading on where the
// first stopped.
MessageBoxRequest request(std::string prompt, int32_t code,
                          std::optional<std::string> title = std::nullopt) {
    return {std::move(prompt), code, std::move(title), {}, 0};
}

TEST(ConsoleMessageBoxes, PrintsTitleAndPromptAndAnswersByPolicy) {
    struct Case {
        AnswerPolicy policy;
        int32_t code;
        const char* typed;
        int32_t answer;
    };
    // The rows show that 4 is answered with yes or no and 1 with OK or cancel, and that adding 32
    // or 48 does not change this. Typed letters count in either case (j, Y), and input that ends
    // without an answer counts as no.
    const Case cases[] = {
        {AnswerPolicy::Yes, 4 + 32, "", box::kAnswerYes},
        {AnswerPolicy::No, 4 + 32, "", box::kAnswerNo},
        {AnswerPolicy::Yes, 1, "", box::kAnswerOk},
        {AnswerPolicy::No, 1 + 48, "", box::kAnswerCancel},
        {AnswerPolicy::Ask, 4, "j\n", box::kAnswerYes},
        {AnswerPolicy::Ask, 4, "Y\n", box::kAnswerYes},
        {AnswerPolicy::Ask, 4, "n\n", box::kAnswerNo},
        {AnswerPolicy::Ask, 4, "", box::kAnswerNo},  // end of input
        {AnswerPolicy::Ask, 1, "o\n", box::kAnswerOk},
        {AnswerPolicy::Ask, 1, "a\n", box::kAnswerCancel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " typed \"" + c.typed + "\"");
        std::ostringstream out;
        std::istringstream in(c.typed);
        ConsoleMessageBoxes boxes(c.policy, out, in);
        EXPECT_EQ(boxes.show(request("Doorgaan?", c.code, "Vraag")), c.answer);
        // Compares the start alone, because under Ask a question follows the prompt.
        EXPECT_TRUE(out.str().starts_with("[Vraag] Doorgaan?\n")) << out.str();
    }
}

TEST(ConsoleMessageBoxes, AnOkOnlyBoxIsAnsweredOkUnderEveryPolicy) {
    for (AnswerPolicy policy : {AnswerPolicy::Yes, AnswerPolicy::No, AnswerPolicy::Ask}) {
        for (int32_t code : {0, 16, 48, 64}) {
            std::ostringstream out;
            // This line would be taken as a refusal if the box asked. It must still be there
            // afterwards, which the getline below checks.
            std::istringstream in("n\n");
            ConsoleMessageBoxes boxes(policy, out, in);
            EXPECT_EQ(boxes.show(request("Het bestand is verwerkt", code, "Klaar")),
                      box::kAnswerOk);
            EXPECT_EQ(out.str(), "[Klaar] Het bestand is verwerkt\n") << "no question asked";
            std::string left;
            EXPECT_TRUE(std::getline(in, left) && left == "n") << "the input was not read";
        }
    }
}

TEST(ConsoleMessageBoxes, ABoxWithoutATitleShowsTheComponentsName) {
    std::ostringstream out;
    std::istringstream in;
    ConsoleMessageBoxes boxes(AnswerPolicy::No, out, in);
    // No title at all falls back to the component's name, while an empty title is kept and printed
    // as empty brackets.
    boxes.show(request("Geen titel", 0));
    boxes.show(request("Lege titel", 0, ""));
    EXPECT_EQ(out.str(), "[QuandrelOCX] Geen titel\n[] Lege titel\n");
}

TEST(ConsoleMessageBoxes, QuietPrintsOnlyWhenItAsksAndTellsTheObserver) {
    std::ostringstream out;
    std::istringstream in("j\n");
    std::vector<std::pair<std::string, int32_t>> observed;
    // The last argument makes the boxes quiet. The observer set next refers to observed, which is
    // declared first and so outlives it.
    ConsoleMessageBoxes quiet(AnswerPolicy::No, out, in, true);
    quiet.setObserver([&](const MessageBoxRequest& r, int32_t answer) {
        observed.emplace_back(r.prompt, answer);
    });
    // Answered by policy, so the "j" stays in the shared input for the asking object below.
    quiet.show(request("Stil", 4, "T"));
    EXPECT_EQ(out.str(), "");

    ConsoleMessageBoxes asking(AnswerPolicy::Ask, out, in, true);
    EXPECT_EQ(asking.show(request("Hardop?", 4, "T")), box::kAnswerYes);
    EXPECT_TRUE(out.str().starts_with("[T] Hardop?\n"));
    // One entry: asking has no observer of its own, so its box is not recorded.
    EXPECT_EQ(observed, (std::vector<std::pair<std::string, int32_t>>{{"Stil", box::kAnswerNo}}));
}

TEST(ConsoleMessageBoxes, PolicyWords) {
    EXPECT_EQ(parseAnswerPolicy("yes"), AnswerPolicy::Yes);
    EXPECT_EQ(parseAnswerPolicy("no"), AnswerPolicy::No);
    EXPECT_EQ(parseAnswerPolicy("ask"), AnswerPolicy::Ask);
    // The words are matched exactly, so capitals are refused and not folded.
    EXPECT_EQ(parseAnswerPolicy("YES"), std::nullopt);
    EXPECT_EQ(parseAnswerPolicy(""), std::nullopt);
}

TEST(ConsoleFileDialog, CancelsUnlessItMayAskThenReadsAPath) {
    FileDialogProperties properties;
    properties.dialogTitle = "Logbestand";
    properties.fileName = "/tmp/log.txt";
    for (AnswerPolicy policy : {AnswerPolicy::Yes, AnswerPolicy::No}) {
        std::ostringstream out;
        // A usable path is waiting, so the empty result shows that the policy decided and not a
        // lack of input.
        std::istringstream in("/pad/niet/gelezen\n");
        ConsoleFileDialog dialog(policy, out, in);
        EXPECT_EQ(dialog.show(FileDialogKind::Open, properties), std::nullopt);
        EXPECT_EQ(out.str(), "");
    }
    std::ostringstream out;
    // Three calls share this input in order: the first takes the path, the second the empty line,
    // the third finds the end.
    std::istringstream in("/data/nieuw.txt\n\n");
    ConsoleFileDialog dialog(AnswerPolicy::Ask, out, in);
    EXPECT_EQ(dialog.show(FileDialogKind::Save, properties), "/data/nieuw.txt");
    // The proposed file name is shown in the prompt, yet an empty line cancels and does not accept
    // it.
    EXPECT_EQ(out.str(), "[Logbestand] Bestand opslaan (/tmp/log.txt), pad (leeg = annuleren): ");
    EXPECT_EQ(dialog.show(FileDialogKind::Open, properties), std::nullopt) << "an empty line";
    EXPECT_EQ(dialog.show(FileDialogKind::Open, properties), std::nullopt) << "end of input";
}

}  // namespace
}  // namespace quandrel::apps
