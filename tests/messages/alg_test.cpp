/*
 * Drives the message window that alg() hands out per thread and checks what its calls leave
 * behind: log text, log-file lines, boxes, layout and failures. A message enters through
 * AddMelding or a box method, goes to the writeLogLine callback when a log file is in use, and
 * lands in the coloured log; a box method may then show a box through the platform services. The
 * window keeps its state between calls, so the tests rely on resetAlg having run before them, and
 * loops that need a fresh window call it themselves. Services added by installAlso last until the
 * fixture is destroyed.
 */
#include "messages/alg.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "messages/log_text.h"
#include "messages/reports.h"
#include "platform/services.h"
#include "support/failure_of.h"
#include "support/fixture.h"

namespace quandrel::messages {
namespace {

using testing::charactersOf;
using testing::expectRunsDescribeText;
using testing::textWithLineFeeds;

// Registers resetAlg while the program's globals are initialized; the comma operator turns the
// call into a value for the constant. Tests below compare the whole log text, so text left over
// from an earlier test would make them fail.
const bool kAlgResetBetweenTests = (quandrel::testing::addResetHook(&resetAlg), true);

using quandrel::testing::failureOf;

// Counts the passes instead of handling events, so a test can check how often the window let
// events run.
class CountingPump : public platform::EventPump {
  public:
    void processPendingEvents() override { ++runs; }
    int runs = 0;
};

// Keeps the text of each print call as its own element, so two print jobs can be told from one
// long one.
class RecordingPrinter : public platform::Printer {
  public:
    void printText(const std::string& text) override { printed.push_back(text); }
    std::vector<std::string> printed;
};

// One call of the writeLogLine callback. The defaulted comparison lets whole vectors be compared,
// which checks the order and number of the calls as well as their content.
struct Written {
    int16_t file;
    std::string line;
    friend bool operator==(const Written&, const Written&) = default;
};

class AlgTest : public quandrel::testing::PlatformTest {
  protected:
    // Installs `change` on top of the fixture's services for the rest of the test.
    void installAlso(const std::function<void(platform::Services&)>& change) {
        // Starts from a copy of the services in force now, so replacing the pump or the printer
        // leaves the fixture's message boxes in place, and a second call would build on the first.
        platform::Services services = platform::services();
        change(services);
        scopes_.push_back(std::make_unique<platform::ScopedServices>(std::move(services)));
    }

    // Undoes the scopes newest first, because each was installed over the one before it; a
    // vector's own destructor does not promise that order. This body runs before the base fixture
    // is destroyed.
    ~AlgTest() override {
        while (!scopes_.empty())
            scopes_.pop_back();
    }

    std::vector<std::unique_ptr<platform::ScopedServices>> scopes_;
};

TEST_F(AlgTest, IsCreatedAndLoadedOnFirstUseOncePerThread) {
    Alg& window = alg();
    EXPECT_EQ(&window, &alg());
    EXPECT_EQ(window.geometry().Marge(), 16) << "the load laid out the designed window";
    // The rectangle is left, top, width, height. The margin is 6735 / 400 = 16 in whole numbers
    // and comes off both sides, hence 2 * 16 = 32 less in width and in height.
    EXPECT_EQ(window.geometry().algText(), (TwipsRect{16, 16, 6735 - 32, 5985 - 32}));

    window.AddMelding(Variant("hier"), Variant(int16_t(0)));
    // The initial text differs from the expected empty one, so the check also proves that the
    // thread ran. The join has to come before the read, since the lambda writes this local through
    // a reference.
    std::string otherThreadLog = "not run";
    std::thread([&] { otherThreadLog = alg().log().text(); }).join();
    EXPECT_EQ(otherThreadLog, "") << "another thread has a window of its own";

    resetAlg();
    EXPECT_EQ(alg().log().text(), "");
}

TEST_F(AlgTest, PhaseBit8ContinuesTheLine) {
    // Bit 8 of the phase leaves out the line end, so the next message continues the line. The two
    // spaces after # are the trailing space of the first message and the leading space of the
    // second: messages are joined untrimmed.
    alg().AddMelding(Variant("Fout # "), Variant(int16_t(8)), false, kRed);
    alg().AddMelding(Variant(" 3078 was aangemaakt door DAO"), Variant(int16_t(0)), false, kRed);
    alg().AddMelding(Variant("volgende"), Variant(int16_t(0)));
    EXPECT_EQ(alg().log().text(), "Fout #  3078 was aangemaakt door DAO\r\nvolgende\r\n");

    struct Case {
        Variant fase;
        bool continues;
    };
    // The phase is converted to an integer and tested for the bit, not compared with 8: 9 = 8 + 1
    // and 12 = 8 + 4 have it and so does -1, with all bits set, while 7 = 4 + 2 + 1 and 16 lack
    // it. An empty phase counts as 0 and ends the line, unlike a left-out one, which adds nothing
    // to the log.
    const Case cases[] = {
        {Variant(int16_t(8)), true},  {Variant(int32_t(9)), true},
        {Variant(int16_t(12)), true}, {Variant(int16_t(-1)), true},
        {Variant("8"), true},         {Variant(7.6), true},  // rounds to 8
        {Variant(int16_t(0)), false}, {Variant(int16_t(16)), false},
        {Variant(int16_t(7)), false}, {Variant(), false},
        {Variant(int16_t(4)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fase.typeName() + " " + c.fase.toText());
        alg().ClearAlg();
        alg().AddMelding(Variant("x"), c.fase);
        EXPECT_EQ(alg().log().text(), c.continues ? "x" : "x\r\n");
    }
}

TEST_F(AlgTest, StartpuntPutsTheMessageAtTheVeryTop) {
    alg().AddMelding(Variant("eerste"), Variant(int16_t(0)));
    alg().AddMelding(Variant("tweede"), Variant(int16_t(0)));
    // The third argument puts the message before the existing text. Its run is "bovenaan" plus the
    // line end, 8 + 2 = 10 characters. The two earlier messages have the default colour and share
    // one black run, hence two runs for three messages.
    alg().AddMelding(Variant("bovenaan"), Variant(int16_t(0)), true, kRed);
    EXPECT_EQ(alg().log().text(), "bovenaan\r\neerste\r\ntweede\r\n");
    ASSERT_EQ(alg().log().runs().size(), 2u);
    EXPECT_EQ(alg().log().runs()[0].colour, kRed);
    EXPECT_EQ(alg().log().runs()[0].characters, 10u);
    EXPECT_EQ(alg().log().runs()[1].colour, kBlack);
}

TEST_F(AlgTest, AMessageOverTheLimitCutsTheHeadFirst) {
    struct Case {
        const char* what;
        size_t length;
        std::set<size_t> lineFeeds;
        size_t keptFrom;  // 0: not trimmed
    };
    // A log of more than 128000 characters is cut after the first line feed at position 32000 or
    // later, counted from 1. In the third case the line feed at 31999 is passed over and the one
    // at 32050 ends the removed part, so character 32051 is the first one kept. Without such a
    // line feed nothing is removed and the marker goes in front of the whole text.
    const Case cases[] = {
        {"exactly 128000: kept whole", 128000, {32000}, 0},
        {"128001, line feed at 32000", 128001, {32000}, 32001},
        {"128001, line feeds before and after 32000", 128001, {31999, 32050}, 32051},
        {"128001, no line feed from 32000 on", 128001, {10}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetAlg();
        const std::string original = textWithLineFeeds(c.length, c.lineFeeds);
        // Phase 8 adds no line end, so the log holds exactly c.length characters. This call finds
        // an empty log and trims nothing; the next call tests the length before it adds its own
        // message.
        alg().AddMelding(Variant(original), Variant(int16_t(8)));
        alg().AddMelding(Variant("nieuw"), Variant(int16_t(0)), false, kRed);
        const std::string head =
            c.keptFrom == 0 ? original : ">\r\n" + charactersOf(original, c.keptFrom, c.length);
        EXPECT_EQ(alg().log().text(), head + "nieuw\r\n");
        expectRunsDescribeText(alg().log());
    }
}

TEST_F(AlgTest, TheLimitIsTestedBeforeTheMessageSoTheLastOneMayExceedIt) {
    // 127995 is under the limit, so the second message goes in untrimmed: 127995 + 10 + 2 =
    // 128007. The third call finds more than 128000 and removes the first 40000 characters, which
    // leaves 88007; the marker then adds 3, and "daarna" with its line end 8.
    alg().AddMelding(Variant(textWithLineFeeds(127995, {40000})), Variant(int16_t(8)));
    alg().AddMelding(Variant("0123456789"), Variant(int16_t(0)));
    EXPECT_EQ(alg().log().characterCount(), 128007u);
    alg().AddMelding(Variant("daarna"), Variant(int16_t(0)));
    EXPECT_EQ(alg().log().characterCount(), 3u + 88007u + 8u);
    EXPECT_TRUE(alg().log().text().starts_with(">\r\n"));
}

// A large import logs many lines: the log stays bounded and every line still arrives.
TEST_F(AlgTest, AManyLineLogStaysBounded) {
    // With its line end a message takes 53 + 2 = 55 characters, so 20000 of them come to 1100000
    // and the log has to be trimmed again and again.
    const std::string line = "Bestand /data/ontvangen/contract-0001.xml is verwerkt";
    for (int i = 0; i < 20000; ++i)
        alg().AddMelding(Variant(line), Variant(int16_t(0)));
    // One message and its line end is the most by which the log can pass kTrimAbove, because the
    // test comes before the addition. The line is plain ASCII, so its size in bytes equals its
    // size in characters.
    EXPECT_LE(alg().log().characterCount(), MessageLog::kTrimAbove + line.size() + 2);
    EXPECT_TRUE(alg().log().text().ends_with(line + "\r\n"));
    expectRunsDescribeText(alg().log());
}

TEST_F(AlgTest, ALeftOutPhaseAddsNothingButStillWritesTheLogFileLine) {
    std::vector<std::string> lines;
    alg().LogFileNumber = 3;
    alg().LogFileCommandMode = 1;
    alg().writeLogLine = [&](int16_t, const std::string& line) { lines.push_back(line); };

    // Neither a left-out nor a null phase can be used for the log, yet both messages reach the
    // file: that line does not depend on the phase. AddMelding itself returns normally in both
    // cases.
    alg().AddMelding(Variant("zonder fase"));
    alg().AddMelding(Variant("ook niet"), Variant::null());
    EXPECT_EQ(alg().log().text(), "");
    EXPECT_EQ(lines, (std::vector<std::string>{"zonder fase", "ook niet"}));

    alg().AddMelding(Variant("met fase"), Variant(int16_t(0)));
    EXPECT_EQ(alg().log().text(), "met fase\r\n");
}

TEST_F(AlgTest, AddMeldingNeverFailsAndAlwaysLetsEventsRun) {
    auto pump = std::make_shared<CountingPump>();
    installAlso([&](platform::Services& s) { s.eventPump = pump; });
    alg().LogFileNumber = 1;
    alg().LogFileCommandMode = 1;
    alg().writeLogLine = [](int16_t, const std::string&) {
        throw Failure(failures::kDiskFull, "Schijf vol");
    };

    // failureOf gives 0 when nothing was thrown. AddMelding keeps failures to itself, so a full
    // disk does not break off the work that is reporting, and the pump still runs once per call.
    EXPECT_EQ(failureOf([] { alg().AddMelding(Variant("schijf vol")); }), 0);
    EXPECT_EQ(failureOf([] { alg().AddMelding(Variant::null(), Variant(int16_t(0))); }), 0);
    EXPECT_EQ(alg().log().text(), "") << "the first failure ends the work";
    EXPECT_EQ(pump->runs, 2);

    alg().writeLogLine = nullptr;  // no writer: nothing to write to, the message is logged
    alg().AddMelding(Variant("zonder bestand"), Variant(int16_t(0)));
    EXPECT_EQ(alg().log().text(), "zonder bestand\r\n");
    EXPECT_EQ(pump->runs, 3);
}

TEST_F(AlgTest, TheLogFileGetsEveryMessageOnlyWhenOpenAndInCopyMode) {
    struct Case {
        int16_t fileNumber, mode;
        bool writes;
    };
    // A write needs a file number above 0 and bit 1 in the mode: 1, 3 and -1 have that bit, 0 and
    // 2 do not. A plain comparison of the mode with 1 would fail the last two cases.
    const Case cases[] = {{0, 1, false}, {-1, 1, false}, {2, 0, false}, {2, 2, false},
                          {2, 1, true},  {2, 3, true},   {7, -1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("file " + std::to_string(c.fileNumber) + " mode " + std::to_string(c.mode));
        // Gives the case an empty log. The writer set below refers to the vector of its own round,
        // so nothing may be logged between the end of a round and this reset.
        resetAlg();
        std::vector<Written> written;
        alg().LogFileNumber = c.fileNumber;
        alg().LogFileCommandMode = c.mode;
        alg().writeLogLine = [&](int16_t file, const std::string& line) {
            written.push_back({file, line});
        };
        alg().AddMelding(Variant("deel "), Variant(int16_t(8)));
        alg().AddMelding(Variant(int32_t(42)), Variant(int16_t(0)));
        alg().AddMsgBoxMelding(Variant("Tekst"), Variant("Titel"));
        alg().AddMsgBoxMelding(Variant("Alleen tekst"), Variant(""));
        // The file gets one call per message, whatever the phase and without the line end that the
        // log adds: "deel " and 42 are two calls but one log line. A title and its text go out in
        // one call with a line break between them; an empty title drops out together with its
        // break.
        const std::vector<Written> expected = {{c.fileNumber, "deel "},
                                               {c.fileNumber, "42"},
                                               {c.fileNumber, "Titel\r\nTekst"},
                                               {c.fileNumber, "Alleen tekst"}};
        EXPECT_EQ(written, c.writes ? expected : std::vector<Written>{});
        EXPECT_EQ(alg().log().text(), "deel 42\r\nTitel\r\nTekst\r\nAlleen tekst\r\n");
    }
}

// Answers No and keeps the request, so boxes sent here stay away from the fixture's service, where
// a test announces them with expect.
class KeptBoxes : public platform::MessageBoxService {
  public:
    int32_t show(const platform::MessageBoxRequest& request) override {
        kept.push_back(request);
        return platform::box::kAnswerNo;
    }
    std::vector<platform::MessageBoxRequest> kept;
};

// Reports handed to a piece of work: boxes through their own service, and lines in the window
// that reach its log file only when not kept from it; left as they are, the host's.
TEST_F(AlgTest, ReportsGoWhereTheyAreHanded) {
    std::vector<Written> written;
    alg().LogFileNumber = 2;
    alg().LogFileCommandMode = 1;
    alg().writeLogLine = [&](int16_t file, const std::string& line) {
        written.push_back({file, line});
    };
    KeptBoxes kept;
    // The first member replaces the box service and the false keeps the lines out of the log file.
    // The first is a plain pointer, so kept has to outlive own.
    const Reports own{&kept, nullptr, false};
    own.AddMsgBoxMelding(Variant("Tekst"), Variant("Titel"), Variant(int16_t(16)), false, kRed,
                         true);
    EXPECT_EQ(
        own.AddMsgBoxMeldingJN(Variant("Vraag"), Variant(""), Variant(int16_t(32)), false, kBlack)
            .toLong(),
        platform::box::kAnswerNo);
    // Shows a box without adding to the log. The code comes before the title here, the other way
    // round than in the two calls above.
    own.messageBox("Los", 64, "Apart");
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(alg().log().text(), "Titel\r\nTekst\r\nVraag\r\n");
    ASSERT_EQ(kept.kept.size(), 3u);
    EXPECT_EQ(kept.kept[0].prompt, "Tekst");
    EXPECT_EQ(kept.kept[0].code, 16);
    EXPECT_EQ(kept.kept[0].title, "Titel");
    // The yes/no method puts in the button code itself, so callers pass just the 32; the plain box
    // above passed its 16 on unchanged.
    EXPECT_EQ(kept.kept[1].code, 32 | platform::box::kYesNo);
    EXPECT_EQ(kept.kept[2].title, "Apart");

    boxes().expect("Van de host", 0, "Host");
    // Default reports use the installed services and write to the log file: the box is the one
    // just expected from the fixture, the line arrives in written, and kept stays at three.
    const Reports host;
    host.AddMsgBoxMelding(Variant("Van de host"), Variant("Host"), Variant(int16_t(0)), false,
                          kBlack, true);
    EXPECT_EQ(written, (std::vector<Written>{{2, "Host\r\nVan de host"}}));
    EXPECT_EQ(kept.kept.size(), 3u);
}

TEST_F(AlgTest, BoxesWithATitleAndWithAnEmptyTitle) {
    boxes().expect("Het bestand is verwerkt", 64, "Klaar");
    alg().AddMsgBoxMelding(Variant("Het bestand is verwerkt"), Variant("Klaar"),
                           Variant(int16_t(64)), false, kBlack, true);
    EXPECT_EQ(alg().log().text(), "Klaar\r\nHet bestand is verwerkt\r\n");

    // An empty title is a title of its own: the box does not show the component's name.
    boxes().expect("Zonder titel", 16, std::string());
    alg().AddMsgBoxMelding(Variant("Zonder titel"), Variant(""), Variant(int16_t(16)), false, kRed,
                           true);
    EXPECT_EQ(alg().log().text(), "Klaar\r\nHet bestand is verwerkt\r\nZonder titel\r\n");
    ASSERT_EQ(boxes().shown().size(), 2u);
    // An absent title and an empty one are different requests, so presence is checked first.
    // ASSERT ends the test here, before the dereference below could touch an absent value.
    ASSERT_TRUE(boxes().shown()[1].title.has_value());
    EXPECT_EQ(*boxes().shown()[1].title, "");
    EXPECT_EQ(alg().log().runs().back().colour, kRed);

    boxes().expect("Leeg", 0, std::string());
    alg().AddMsgBoxMelding(Variant("Leeg"), Variant(), Variant(int16_t(0)), false, kBlack, true);
    EXPECT_TRUE(alg().log().text().ends_with("\r\nLeeg\r\n")) << "empty counts as \"\"";
}

TEST_F(AlgTest, WithoutMsgBoxMeldingOnlyTheLogGetsTheMessage) {
    alg().AddMsgBoxMelding(Variant("Alleen in het log"), Variant("Titel"), Variant(int16_t(64)));
    alg().AddMsgBoxMelding(Variant("Zonder soort"), Variant("Titel"));
    // The box code may be left out because the last argument asks for no box; the same gap is a
    // failure once that argument is true. The fourth argument puts this message above the two
    // logged before it.
    alg().AddMsgBoxMelding(Variant("Bovenaan"), Variant(""), Variant::missing(), true, kRed, false);
    EXPECT_EQ(alg().log().text(),
              "Bovenaan\r\nTitel\r\nAlleen in het log\r\nTitel\r\nZonder soort\r\n");
    EXPECT_TRUE(boxes().shown().empty());
}

TEST_F(AlgTest, LeftOutOrUnconvertibleBoxArgumentsReachTheCaller) {
    // The title is converted before the log is touched, so a left-out or null title fails with
    // nothing logged. Unlike AddMelding, the box methods pass such failures on to their caller.
    EXPECT_EQ(failureOf([] { alg().AddMsgBoxMelding(Variant("Tekst"), Variant::missing()); }),
              failures::kArgumentNotOptional);
    EXPECT_EQ(failureOf([] {
                  alg().AddMsgBoxMeldingJN(Variant("Vraag?"), Variant::missing(), Variant(32));
              }),
              failures::kArgumentNotOptional);
    EXPECT_EQ(failureOf([] { alg().AddMsgBoxMelding(Variant("Tekst"), Variant::null()); }),
              failures::kInvalidUseOfNull);
    EXPECT_EQ(alg().log().text(), "") << "nothing was logged";

    // The log line comes first; then the left-out or unconvertible box code fails.
    EXPECT_EQ(failureOf([] {
                  alg().AddMsgBoxMelding(Variant("Tekst"), Variant("Titel"), Variant::missing(),
                                         false, kBlack, true);
              }),
              failures::kArgumentNotOptional);
    EXPECT_EQ(failureOf([] {
                  alg().AddMsgBoxMeldingJN(Variant("Vraag?"), Variant("Titel"), Variant("veel"));
              }),
              failures::kTypeMismatch);
    // Both messages stay in the log although their calls failed, so a caller that repeats such a
    // call logs the message twice.
    EXPECT_EQ(alg().log().text(), "Titel\r\nTekst\r\nTitel\r\nVraag?\r\n");
    EXPECT_TRUE(boxes().shown().empty());
}

TEST_F(AlgTest, TheYesNoBoxAddsItsButtonsAndAnswers) {
    auto pump = std::make_shared<CountingPump>();
    installAlso([&](platform::Services& s) { s.eventPump = pump; });
    struct Case {
        int32_t soortBox, shownCode, answer;
    };
    // The button code 4 is combined as a bit, not added: 32 becomes 36 and 16 becomes 20, but 36
    // already contains it and stays 36. The answer of the box comes back unchanged.
    const Case cases[] = {{32, 36, 6}, {32, 36, 7}, {36, 36, 6}, {0, 4, 7}, {16, 20, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soortBox);
        boxes().expect("Tabel is bezet. Opnieuw proberen?", c.shownCode, "Dbase", c.answer);
        const Variant answer = alg().AddMsgBoxMeldingJN(
            Variant("Tabel is bezet. Opnieuw proberen?"), Variant("Dbase"), Variant(c.soortBox));
        EXPECT_EQ(answer, Variant(c.answer)) << "a 32-bit integer";
        EXPECT_EQ(answer.kind(), Variant::Kind::Long);
    }
    EXPECT_EQ(pump->runs, 10) << "after the log line and after the box";
}

TEST_F(AlgTest, SetBackColorsMarginAppliesFromTheNextResize) {
    int changes = 0;
    alg().windowChanged = [&] { ++changes; };
    const TwipsRect loaded = alg().geometry().algText();
    // The arguments are text colour, main colour and margin. The margin is stored at once, but the
    // text box keeps its rectangle until a resize; over 8000 by 6000 it then becomes 8000 - 2 *
    // 100 = 7800 wide and 5800 high.
    alg().SetBackColor(Variant(int32_t(0xFFFFFF)), Variant(int32_t(0xC0C0C0)),
                       Variant(int16_t(100)));
    EXPECT_EQ(alg().geometry().Marge(), 100);
    EXPECT_EQ(alg().BackColorMain, 0xC0C0C0);
    EXPECT_EQ(alg().BackColorText, 0xFFFFFF);
    EXPECT_EQ(alg().geometry().algText(), loaded) << "the layout is not redone";
    EXPECT_EQ(changes, 1);

    alg().onResize(WindowState::Normal, 8000, 6000);
    EXPECT_EQ(alg().geometry().algText(), (TwipsRect{100, 100, 7800, 5800}));

    alg().SetBackColor(Variant(int32_t(0)), Variant(int32_t(0)), Variant(int16_t(0)));
    alg().onResize(WindowState::Normal, 8000, 6000);
    EXPECT_EQ(alg().geometry().Marge(), 20) << "0 lets the layout choose: 8000 / 400";
    EXPECT_EQ(alg().geometry().algText(), (TwipsRect{20, 20, 7960, 5960}));
}

TEST_F(AlgTest, SetBackColorFailsPartWayInItsOrder) {
    alg().BackColorMain = 1;
    alg().BackColorText = 2;
    // Values are applied in the order margin, main colour, text colour, the reverse of the
    // arguments, and what was applied stays when a later one fails. A missing margin therefore
    // changes neither colour, while with "wit" as the text colour the margin 50 and the main
    // colour 7 are already in place.
    EXPECT_EQ(failureOf([] {
                  alg().SetBackColor(Variant(int32_t(5)), Variant(int32_t(5)), Variant::missing());
              }),
              failures::kArgumentNotOptional);
    EXPECT_EQ(alg().BackColorMain, 1);
    EXPECT_EQ(failureOf([] {
                  alg().SetBackColor(Variant("wit"), Variant(int32_t(7)), Variant(int16_t(50)));
              }),
              failures::kTypeMismatch);
    EXPECT_EQ(alg().geometry().Marge(), 50);
    EXPECT_EQ(alg().BackColorMain, 7);
    EXPECT_EQ(alg().BackColorText, 2);
    // 40000 is above 32767, the largest 16-bit integer, so converting the margin overflows.
    EXPECT_EQ(failureOf([] {
                  alg().SetBackColor(Variant(int32_t(0)), Variant(int32_t(0)), Variant(40000));
              }),
              failures::kOverflow);
}

TEST_F(AlgTest, RepositionOverAForm6000High) {
    int focus = 0, changes = 0;
    alg().takeFocus = [&] { ++focus; };
    alg().windowChanged = [&] { ++changes; };
    alg().onResize(WindowState::Normal, 9000, 6000);

    // 30% of 6000 is 1800, so the top is 6000 - 1800 = 4200; the width is the inner width less 10.
    // The last argument asks for the focus: false leaves takeFocus uncalled, while windowChanged
    // is called either way.
    alg().Reposition(Variant("30%"), Variant(), false);
    EXPECT_EQ(alg().geometry().window(), (TwipsRect{0, 4200, 8990, 1800}));
    EXPECT_EQ(focus, 0);
    alg().Reposition(Variant(int16_t(1500)), Variant(), true);
    EXPECT_EQ(alg().geometry().window(), (TwipsRect{0, 4500, 8990, 1500}));
    EXPECT_EQ(focus, 1);
    EXPECT_EQ(changes, 2);

    alg().takeFocus = [] { throw Failure(5, "geen focus"); };
    EXPECT_EQ(failureOf([] { alg().Reposition(Variant("50%"), Variant(), true); }), 0)
        << "a failure to take the focus is ignored";
    // A failure of the placement itself does reach the caller, unlike one from takeFocus.
    EXPECT_EQ(failureOf([] { alg().Reposition(Variant(int16_t(-1)), Variant(), true); }),
              kInvalidPropertyValue);
}

TEST_F(AlgTest, RestoringAfterMinimizeReplaysTheLastReposition) {
    alg().onResize(WindowState::Normal, 9000, 6000);
    alg().Reposition(Variant("30%"), Variant("onder"), false);
    alg().onResize(WindowState::Minimized, 0, 0);
    // The kept "30%" is worked out over the new height: 1500 of 5000, with the top at 3500. The
    // margin stays the 16 chosen at load and is not chosen again as 9000 / 400 = 22.
    alg().onResize(WindowState::Normal, 9000, 5000);
    EXPECT_EQ(alg().geometry().window(), (TwipsRect{0, 3500, 8990, 1500}));
    EXPECT_EQ(alg().geometry().algText(), (TwipsRect{16, 16, 9000 - 32, 5000 - 32}));
    // Going from normal to normal repeats nothing; a repeat would give top 2800 and height 1200.
    alg().onResize(WindowState::Normal, 9000, 4000);
    EXPECT_EQ(alg().geometry().window(), (TwipsRect{0, 3500, 8990, 1500}));
}

TEST_F(AlgTest, ClearPrintAlgAndTheOkButton) {
    alg().AddMelding(Variant("weg"), Variant(int16_t(0)));
    alg().PrintAlg();  // does nothing, and needs no printer
    EXPECT_EQ(alg().log().text(), "weg\r\n");
    alg().ClearAlg();
    EXPECT_EQ(alg().log().text(), "");
    EXPECT_EQ(alg().log().characterCount(), 0u);

    EXPECT_FALSE(alg().CheckOk);
    alg().onVragenKlaarClicked();
    EXPECT_TRUE(alg().CheckOk);
}

TEST_F(AlgTest, PrintsTheSelectionOrTheWholeLog) {
    auto printer = std::make_shared<RecordingPrinter>();
    installAlso([&](platform::Services& s) { s.printer = printer; });
    alg().AddMelding(Variant("eerste regel"), Variant(int16_t(0)));
    alg().AddMelding(Variant("tweede régel"), Variant(int16_t(0)), false, kRed);

    alg().AfdrukkenMeldingen();
    // Selections count characters from 0. "eerste regel" and its line end fill 0 to 13, so the
    // second message starts at 14. It has 12 characters but 13 bytes because of the é, so a
    // selection in bytes would lose its last letter.
    alg().log().setSelection(14, 12);
    alg().AfdrukkenMeldingen();
    EXPECT_EQ(printer->printed,
              (std::vector<std::string>{"eerste regel\r\ntweede régel\r\n", "tweede régel"}));
}

TEST_F(AlgTest, PrintingWithoutAPrinterFailsToTheCaller) {
    alg().AddMelding(Variant("regel"), Variant(int16_t(0)));
    // Catches the failure by hand because failureOf gives just the number, and the description is
    // checked too. Unlike AddMelding, printing lets its failure out.
    try {
        alg().AfdrukkenMeldingen();
        FAIL() << "printed without a printer";
    } catch (const Failure& f) {
        EXPECT_NE(f.number(), 0);
        EXPECT_FALSE(f.description().empty());
    }
}

}  // namespace
}  // namespace quandrel::messages
