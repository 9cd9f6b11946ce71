// A UTF-16 text as UTF-8 a piece at a time: the pieces, joined, are the text decoded whole, each
// of whole characters, also where a piece's end falls between a pair's halves; a damaged text is
// refused where decoding it whole finds the fault, by its byte and, for a half surrogate, by its
// line and column, once the text before the fault is written.
#include "xmlimport/utf16_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/failure.h"
#include "common/failure_numbers.h"
#include "support/files.h"

namespace quandrel::xmlimport {
namespace {

using quandrel::testing::utf16File;

constexpr std::size_t kPieceUnits = kUtf16Piece / 2;

// `units` code units of lines of two letters beyond ASCII ended by CR LF, then up to three "x":
// its end stands on line units / 4 + 1, column units % 4 + 1.
std::u16string lines(std::size_t units) {
    std::u16string text;
    for (std::size_t line = 0; line < units / 4; ++line)
        text += u"\u00E9\u00D8\r\n";
    return text + std::u16string(units % 4, u'x');
}

struct Written {
    std::vector<std::string> pieces;
    std::size_t passed = 0;
    std::string joined() const {
        std::string text;
        for (const std::string& piece : pieces)
            text += piece;
        return text;
    }
};

class CountedPages final : public TextPages {
  public:
    void passed(std::size_t bytes) noexcept override { total += bytes; }
    std::size_t total = 0;
};

// What writeUtf16AsUtf8 writes of `text`, and its refusal if it refuses it.
Written write(const std::string& units, bool bigEndian, std::optional<FailureRecord>& refusal) {
    Written written;
    CountedPages pages;
    const Utf8Out out{[&](std::string_view piece) { written.pieces.emplace_back(piece); },
                      [&] {
                          const std::string text = written.joined();
                          return placeOf(text, text.size());
                      }};
    try {
        writeUtf16AsUtf8(units, bigEndian, out, &pages);
    } catch (const Failure& failure) {
        refusal = failure.record();
    }
    written.passed = pages.total;
    return written;
}

std::string unitsOf(std::u16string_view text, bool bigEndian) {
    return utf16File(text, bigEndian).substr(2);
}

std::string utf8Of(std::u16string_view text) {
    return *codepage::utf16ToUtf8(unitsOf(text, false), false);
}

TEST(Utf16Text, IsTheTextDecodedWholeInPiecesOfWholeCharacters) {
    const std::u16string grin = u"\U0001F600";
    std::u16string pairs;
    for (std::size_t pair = 0; pair < kPieceUnits; ++pair)
        pairs += grin;
    const struct {
        const char* what;
        std::u16string text;
        std::size_t firstPieceUnits;  // the units the first piece decodes (npos: all)
    } cases[] = {
        {"empty", u"", 0},
        {"short", u"<N>caf\u00E9 \u20AC \U0001F600\U0010FFFF</N>", std::u16string::npos},
        {"a pair across the first piece's end", lines(kPieceUnits - 1) + grin + u"x",
         kPieceUnits - 1},
        {"a pair just before it", lines(kPieceUnits - 2) + grin + u"x", kPieceUnits},
        {"a pair just after it", lines(kPieceUnits) + grin, kPieceUnits},
        // Letters whose high byte, or low byte, looks like a surrogate's.
        {"U+00D8 at the piece's end", lines(kPieceUnits - 1) + u"\u00D8\u00D8", kPieceUnits},
        {"U+D7FF at the piece's end", lines(kPieceUnits - 1) + u"\uD7FF\uE000", kPieceUnits},
        {"pairs across three pieces", u"x" + pairs + pairs, kPieceUnits - 1},
        {"pairs on the pieces' ends", pairs + pairs + u"x", kPieceUnits},
    };
    for (const auto& c : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? ", BE" : ", LE"));
            const std::string units = unitsOf(c.text, bigEndian);
            std::optional<FailureRecord> refusal;
            const Written written = write(units, bigEndian, refusal);
            ASSERT_FALSE(refusal) << refusal->description;
            EXPECT_TRUE(written.joined() == utf8Of(c.text));
            EXPECT_EQ(written.passed, units.size());
            ASSERT_EQ(written.pieces.empty(), c.text.empty());
            if (c.text.empty())
                continue;
            EXPECT_TRUE(written.pieces[0] == utf8Of(c.text.substr(0, c.firstPieceUnits)));
            for (const std::string& piece : written.pieces) {
                EXPECT_TRUE(codepage::isValidUtf8(piece));
                EXPECT_LE(piece.size(), kUtf16Piece / 2 * 3);
            }
        }
    }
}

TEST(Utf16Text, ADamagedTextIsRefusedWhereItsFaultIs) {
    const std::string refused =
        "Het bestand begint met de bytevolgordemarkering (BOM) van UTF-16, maar ";
    const std::string saveAgain =
        ". Sla het opnieuw op als UTF-16 of UTF-8 en bied het opnieuw aan";
    const std::string odd = "heeft een oneven aantal bytes: het is afgebroken of beschadigd";
    const std::u16string high = u"\xD83D";
    const std::u16string low = u"\xDE00";
    const struct {
        const char* what;
        std::u16string text;
        std::string tail;     // bytes after the units
        std::size_t faultAt;  // the unit in fault; npos for an odd count
    } cases[] = {
        {"a high half as the first piece's last unit, a letter after it",
         lines(kPieceUnits - 1) + high + u"A" + lines(40), "", kPieceUnits - 1},
        {"a low half as the second piece's first unit", lines(kPieceUnits) + low + u"A", "",
         kPieceUnits},
        {"two high halves across the piece's end, a low after them",
         lines(kPieceUnits - 1) + high + high + low, "", kPieceUnits - 1},
        {"a high half at the end of a second piece", lines(kPieceUnits + 41) + high, "",
         kPieceUnits + 41},
        {"a low half in the third piece", lines(2 * kPieceUnits + 7) + low + lines(9), "",
         2 * kPieceUnits + 7},
        {"an odd count after a half in the second piece", lines(kPieceUnits + 3) + high, "<",
         std::u16string::npos},
    };
    for (const auto& c : cases) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (bigEndian ? ", BE" : ", LE"));
            std::optional<FailureRecord> refusal;
            const Written written = write(unitsOf(c.text, bigEndian) + c.tail, bigEndian, refusal);
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->number, failures::kInvalidProcedureCall);
            EXPECT_EQ(refusal->source, "LeesXML");
            if (c.faultAt == std::u16string::npos) {
                EXPECT_EQ(refusal->description, refused + odd + saveAgain);
                EXPECT_TRUE(written.pieces.empty()) << "refused before anything is written";
                EXPECT_EQ(refusal->line, 0);
                continue;
            }
            EXPECT_EQ(refusal->description,
                      refused + "bevat op byte " + std::to_string(2 + 2 * c.faultAt) +
                          " (de eerste byte is 0) een halve surrogaat zonder zijn andere helft: "
                          "het is beschadigd" +
                          saveAgain);
            EXPECT_TRUE(written.joined() == utf8Of(c.text.substr(0, c.faultAt)));
            EXPECT_EQ(refusal->line, int64_t(c.faultAt / 4 + 1));
            EXPECT_EQ(refusal->column, int64_t(c.faultAt % 4 + 1));
        }
    }
}

}  // namespace
}  // namespace quandrel::xmlimport
