/*
 * Checks the coloured log text on its own, without a window around it. Text goes in through append
 * and prepend, is held as one string plus colour runs, and is shortened by trimHead, which the
 * caller has to invoke since append does not trim. Positions and lengths are in characters, not
 * bytes, so the texts are full of multi-byte letters. After most edits expectRunsDescribeText
 * confirms that runs, byte sizes and character counts still agree. The selection and the change
 * listener are checked against the same edits, because both have to follow the text as it moves.
 */
#include "messages/message_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "messages/log_text.h"

namespace quandrel::messages {
namespace {

using testing::charactersOf;
using testing::expectRunsDescribeText;
using testing::textWithLineFeeds;

constexpr int32_t kBlue = 0xFF0000;  // red in the low byte, blue in the third
constexpr int32_t kRedColour = 0x0000FF;

struct Piece {
    std::string text;
    int32_t colour;
    friend bool operator==(const Piece&, const Piece&) = default;
};

// Copies each view into a string of its own, so the pieces do not depend on the log staying
// unchanged.
std::vector<Piece> piecesOf(const MessageLog& log) {
    std::vector<Piece> pieces;
    log.forEachRun([&](std::string_view text, int32_t colour) {
        pieces.push_back({std::string(text), colour});
    });
    return pieces;
}

// Neighbours join when their colours are equal: "twee " and "drie" become one run of 5 + 6 = 11
// characters. "nul" has that colour too but stays a separate run, since the red one lies between
// them.
TEST(MessageLog, PiecesKeepTheirColoursAndNeighboursOfOneColourJoin) {
    MessageLog log;
    log.append("één\r\n", kRedColour);
    log.append("twee ", 0);
    log.append("drie\r\n", 0);
    log.prepend("nul\r\n", 0);
    log.prepend("top\r\n", kBlue);

    EXPECT_EQ(log.text(), "top\r\nnul\r\néén\r\ntwee drie\r\n");
    EXPECT_EQ(log.characterCount(), 5u + 5u + 5u + 11u);
    EXPECT_EQ(
        piecesOf(log),
        (std::vector<Piece>{
            {"top\r\n", kBlue}, {"nul\r\n", 0}, {"één\r\n", kRedColour}, {"twee drie\r\n", 0}}));
    expectRunsDescribeText(log);
}

TEST(MessageLog, CountsCharactersNotBytes) {
    EXPECT_EQ(characterCountOf("abc"), 3u);
    EXPECT_EQ(characterCountOf("é"), 1u);
    EXPECT_EQ(characterCountOf("€"), 1u);                 // three bytes
    EXPECT_EQ(characterCountOf("\xF0\x9F\x98\x80"), 1u);  // four bytes
    EXPECT_EQ(characterCountOf("\r\n"), 2u);
    MessageLog log;
    // Six characters in nine bytes: the euro sign takes three, the é two, and the other four one
    // each.
    log.append("€uro é", 0);
    EXPECT_EQ(log.characterCount(), 6u);
    log.clear();
    EXPECT_EQ(log.characterCount(), 0u);
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(log.runs().empty());
}

// The trimming rule at its boundaries. Lengths and positions are in characters; the text is
// made of two-byte characters, so a rule that counts bytes fails every case.
TEST(MessageLog, TrimsTheHeadUpToTheFirstLineFeedAtOrAfterPosition32000) {
    struct Case {
        const char* what;
        size_t length;
        std::set<size_t> lineFeeds;
        bool trims;
        size_t keptFrom;  // first character kept after the marker; 1 = nothing removed
    };
    // Two cases deserve care. A line feed as the last character removes the whole text, so the
    // first kept position, 128002, lies past the end and just the marker remains. With no line
    // feed to cut at, trimHead still returns true and adds the marker, so 130000 characters become
    // 130003.
    const Case cases[] = {
        {"exactly 128000 characters is not over the limit", 128000, {32000}, false, 1},
        {"one over the limit, line feed at 32000", 128001, {32000}, true, 32001},
        {"line feed just before 32000 does not count", 128001, {31999, 32001}, true, 32002},
        {"line feed just after 32000", 128001, {32001}, true, 32002},
        {"the first of several line feeds after 32000", 128001, {100, 40000, 50000}, true, 40001},
        {"line feed as the last character", 128001, {128001}, true, 128002},
        {"no line feed at or after 32000: marker in front", 128001, {5, 31999}, true, 1},
        {"no line feed at all: marker in front", 130000, {}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string original = textWithLineFeeds(c.length, c.lineFeeds);
        MessageLog log;
        log.append(original, kBlue);
        // Confirms that append took the text whole, so the shortening checked below is the work of
        // trimHead.
        ASSERT_EQ(log.characterCount(), c.length);

        EXPECT_EQ(log.trimHead(), c.trims);
        const std::string expected = !c.trims ? original
                                              : std::string(MessageLog::kTrimMarker) +
                                                    charactersOf(original, c.keptFrom, c.length);
        EXPECT_EQ(log.text(), expected);
        EXPECT_EQ(log.characterCount(), characterCountOf(expected));
        // With the whole head removed the marker still needs a colour, and it takes that of the
        // text that stood first.
        EXPECT_EQ(log.runs().front().colour, kBlue) << "the marker takes the head's colour";
        expectRunsDescribeText(log);
    }
}

TEST(MessageLog, TrimmingCutsThroughRunsAndKeepsTheirColours) {
    MessageLog log;
    // Of the 130000 characters the cut removes 35000: all 20000 blue ones and 15000 of the red,
    // leaving 5000 red. No blue text survives, yet the marker is blue because the log began with
    // blue.
    log.append(textWithLineFeeds(20000, {}), kBlue);
    log.append(textWithLineFeeds(20000, {15000}), kRedColour);  // line feed at 35000
    log.append(textWithLineFeeds(90000, {}), 0);
    ASSERT_TRUE(log.trimHead());

    const std::vector<Piece> pieces = piecesOf(log);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0], (Piece{">\r\n", kBlue}));
    EXPECT_EQ(pieces[1].colour, kRedColour);
    EXPECT_EQ(characterCountOf(pieces[1].text), 5000u);
    EXPECT_EQ(pieces[2].colour, 0);
    EXPECT_EQ(log.characterCount(), 3u + 5000u + 90000u);
    expectRunsDescribeText(log);
    EXPECT_FALSE(log.trimHead()) << "under the limit again";
}

TEST(MessageLog, SelectionStaysOnItsTextWhileTheLogChanges) {
    MessageLog log;
    log.append("alpha\r\nbèta\r\n", 0);
    // Positions count from 0, unlike those of textWithLineFeeds: "alpha" and its line end fill 0
    // to 6, so "bèta" starts at 7 and is 4 characters long.
    log.setSelection(7, 4);
    EXPECT_EQ(log.selectedText(), "bèta");

    log.append("gamma\r\n", 0);
    EXPECT_EQ(log.selectedText(), "bèta") << "appending after the selection";
    log.prepend("nul\r\n", 0);
    // The five characters put in front move the start from 7 to 12 and leave the length alone.
    EXPECT_EQ(log.selection(), (MessageLog::Selection{12, 4}));
    EXPECT_EQ(log.selectedText(), "bèta") << "inserting before the selection";

    // The log now has 5 + 7 + 6 + 7 = 25 characters. A start past the end becomes 25 with length
    // 0, and a start of 2 leaves room for 23.
    log.setSelection(100, 5);
    EXPECT_EQ(log.selection(), (MessageLog::Selection{log.characterCount(), 0}))
        << "clipped to the text";
    log.setSelection(2, 1000);
    EXPECT_EQ(log.selection().length, log.characterCount() - 2);

    log.clear();
    EXPECT_EQ(log.selection(), (MessageLog::Selection{0, 0}));
}

TEST(MessageLog, TrimmingDropsWhatItCutsFromTheSelection) {
    const std::string text = textWithLineFeeds(128001, {32000});
    struct Case {
        const char* what;
        size_t start, length;
        MessageLog::Selection after;
    };
    // The cut removes 32000 characters and puts 3 in front. A selection inside the head shrinks to
    // nothing just after the marker. One from 31990 of length 20 loses its first 10 and keeps 10,
    // starting at 3. One at 40000 moves to 40000 - 32000 + 3 = 8003 at full length.
    const Case cases[] = {
        {"inside the head", 10, 20, {3, 0}},
        {"across the cut", 31990, 20, {3, 10}},
        {"after the cut", 40000, 5, {40000 - 32000 + 3, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageLog log;
        log.append(text, 0);
        log.setSelection(c.start, c.length);
        ASSERT_TRUE(log.trimHead());
        EXPECT_EQ(log.selection(), c.after);
    }
}

TEST(MessageLog, PrintsTheSelectionOrEverything) {
    MessageLog log;
    log.append("eerste\r\ntweede\r\n", 0);
    EXPECT_EQ(log.printableText(), "eerste\r\ntweede\r\n");
    log.setSelection(8, 6);
    EXPECT_EQ(log.printableText(), "tweede");
}

// A renderer that mirrors the log by its changes alone ends with the same text.
TEST(MessageLog, ChangesDescribeEveryEditForAMirror) {
    // Changes give their position and removed length in characters, so with one element per
    // character they can be used as indexes directly. The vectors are declared before the log, so
    // they outlive the listener that refers to them.
    std::vector<std::string> mirror;  // one character per element
    const auto split = [](std::string_view text) {
        std::vector<std::string> characters;
        for (char byte : text) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character; others start a new one. The
            // empty check keeps back() valid should a text begin with a continuation byte.
            if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80 || characters.empty())
                characters.emplace_back();
            characters.back() += byte;
        }
        return characters;
    };
    std::vector<int32_t> colours;
    MessageLog log;
    log.setListener([&](const MessageLog::Change& change) {
        ASSERT_LE(change.start + change.removed, mirror.size());
        // The removal comes before the insertion, because both use the same start and the new text
        // takes the place of the old.
        mirror.erase(mirror.begin() + long(change.start),
                     mirror.begin() + long(change.start + change.removed));
        const auto inserted = split(change.inserted);
        mirror.insert(mirror.begin() + long(change.start), inserted.begin(), inserted.end());
        colours.push_back(change.colour);
    });
    const auto mirrored = [&] {
        std::string text;
        for (const auto& c : mirror)
            text += c;
        return text;
    };

    log.append("één\r\n", kRedColour);
    log.prepend("top\r\n", kBlue);
    // Brings the log to 5 + 5 + 128000 = 128010 characters, just over the limit, so that trimHead
    // below has something to do.
    log.append(textWithLineFeeds(128000, {40000}), 0);
    EXPECT_EQ(mirrored(), log.text());
    log.trimHead();
    EXPECT_EQ(mirrored(), log.text());
    log.clear();
    EXPECT_EQ(mirrored(), "");
    // Five edits give five changes. Trimming reports its cut and its marker as a single change, in
    // blue because "top" stood first, and clearing reports colour 0.
    EXPECT_EQ(colours, (std::vector<int32_t>{kRedColour, kBlue, 0, kBlue, 0}));
}

}  // namespace
}  // namespace quandrel::messages
