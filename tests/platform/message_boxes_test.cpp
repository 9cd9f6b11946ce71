#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/message_box.h"
#include "support/scripted.h"
#include "platform/services.h"

namespace quandrel::platform {
namespace {

MessageBoxRequest request(std::string prompt, int32_t code,
                          std::optional<std::string> title = std::nullopt) {
    return {std::move(prompt), code, std::move(title), {}, 0};
}

TEST(ScriptedMessageBoxes, AnswersExpectedBoxesInTurnAndRecordsThem) {
    ScriptedMessageBoxes boxes;
    boxes.expect("Tabel bezet. Opnieuw?", 36, "Dbase", box::kAnswerYes);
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
        boxes.clear();
        EXPECT_EQ(boxes.verify(), "");
    }
}

TEST(ScopedServices, InstallsForItsLifetimeAndRestoresAfterwards) {
    auto outer = std::make_shared<ScriptedMessageBoxes>();
    ScopedServices outerScope({outer, nullptr, nullptr, nullptr, nullptr});
    {
        auto inner = std::make_shared<ScriptedMessageBoxes>();
        ScopedServices innerScope({inner, nullptr, nullptr, nullptr, nullptr});
        inner->expect("binnen", 0, std::nullopt);
        EXPECT_EQ(messageBox("binnen"), box::kAnswerOk);
        EXPECT_EQ(inner->verify(), "");
    }
    outer->expect("buiten", 4, "T", box::kAnswerNo);
    EXPECT_EQ(messageBox("buiten", 4, "T"), box::kAnswerNo);
    EXPECT_EQ(outer->verify(), "");
}

TEST(ConsoleMessageBoxes, PrintsTitleAndPromptAndAnswersByPolicy) {
    struct Case {
        AnswerPolicy policy;
        int32_t code;
        const char* typed;
        int32_t answer;
    };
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
        EXPECT_TRUE(out.str().starts_with("[Vraag] Doorgaan?\n")) << out.str();
    }
}

TEST(ConsoleMessageBoxes, AnOkOnlyBoxIsAnsweredOkUnderEveryPolicy) {
    for (AnswerPolicy policy : {AnswerPolicy::Yes, AnswerPolicy::No, AnswerPolicy::Ask}) {
        for (int32_t code : {0, 16, 48, 64}) {
            std::ostringstream out;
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
    boxes.show(request("Geen titel", 0));
    boxes.show(request("Lege titel", 0, ""));
    EXPECT_EQ(out.str(), "[QuandrelOCX] Geen titel\n[] Lege titel\n");
}

TEST(ConsoleMessageBoxes, QuietPrintsOnlyWhenItAsksAndTellsTheObserver) {
    std::ostringstream out;
    std::istringstream in("j\n");
    std::vector<std::pair<std::string, int32_t>> observed;
    ConsoleMessageBoxes quiet(AnswerPolicy::No, out, in, true);
    quiet.setObserver([&](const MessageBoxRequest& r, int32_t answer) {
        observed.emplace_back(r.prompt, answer);
    });
    quiet.show(request("Stil", 4, "T"));
    EXPECT_EQ(out.str(), "");

    ConsoleMessageBoxes asking(AnswerPolicy::Ask, out, in, true);
    EXPECT_EQ(asking.show(request("Hardop?", 4, "T")), box::kAnswerYes);
    EXPECT_TRUE(out.str().starts_with("[T] Hardop?\n"));
    EXPECT_EQ(observed, (std::vector<std::pair<std::string, int32_t>>{{"Stil", box::kAnswerNo}}));
}

TEST(ConsoleMessageBoxes, PolicyWords) {
    EXPECT_EQ(parseAnswerPolicy("yes"), AnswerPolicy::Yes);
    EXPECT_EQ(parseAnswerPolicy("no"), AnswerPolicy::No);
    EXPECT_EQ(parseAnswerPolicy("ask"), AnswerPolicy::Ask);
    EXPECT_EQ(parseAnswerPolicy("YES"), std::nullopt);
    EXPECT_EQ(parseAnswerPolicy(""), std::nullopt);
}

}  // namespace
}  // namespace quandrel::platform
