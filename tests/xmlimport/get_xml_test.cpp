#include "xmlimport/get_xml.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/failure_numbers.h"
#include "support/fixture.h"
#include "xmlimport/import_failure.h"

namespace quandrel::xmlimport {
namespace {

namespace box = platform::box;

const std::string kInvalidCall = "5 - Ongeldige aanroep of ongeldig argument";
const std::string kNullUse = "94 - Ongeldig gebruik van Null";

Variant at(int32_t position) {
    return Variant(position);
}

// One call's outcome, as the caller sees it in its three variables.
struct Step {
    Variant answer;
    Variant tag;
    Variant pos;
    friend bool operator==(const Step&, const Step&) = default;
};

std::ostream& operator<<(std::ostream& out, const Step& step) {
    const auto show = [&](const Variant& v) {
        out << v.typeName();
        if (!v.isNull() && !v.isMissing())
            out << " '" << v.toText() << "'";
    };
    out << "{answer ";
    show(step.answer);
    out << ", tag ";
    show(step.tag);
    out << ", pos ";
    show(step.pos);
    return out << "}";
}

// Walks one level of `text` from `Pos` 0 until `Pos` comes back 0 or a call fails.
std::vector<Step> walk(const Variant& text) {
    std::vector<Step> steps;
    Variant tag, pos(int16_t{0});
    do {
        Variant answer = GetXML(text, tag, pos);
        steps.push_back({answer, tag, pos});
    } while (!pos.looseEquals(Variant(int32_t{0})) && !XMLFout());
    return steps;
}

class GetXMLTest : public quandrel::testing::PlatformTest {};

TEST_F(GetXMLTest, WalksTheTwelveCharacterText) {
    const std::vector<Step> expected = {
        {Variant("x"), Variant("A"), at(9)},
        {Variant::null(), Variant("B"), at(13)},
        {Variant(), Variant(""), at(0)},
    };
    EXPECT_EQ(walk(Variant("<A>x</A><B/>")), expected);
    EXPECT_FALSE(XMLFout());
}

TEST_F(GetXMLTest, CutsElementsAsTheScanSeesThem) {
    struct Case {
        const char* text;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // Text before, between and after elements is passed over.
        {"ab<A>1</A>cd", {{Variant("1"), Variant("A"), at(11)}, {Variant(), Variant(""), at(0)}}},
        {"\r\n  <Naam>Jansen</Naam>\r\n  <Adres><Straat>Dorpsweg 1</Straat></Adres>\r\n",
         {{Variant("Jansen"), Variant("Naam"), at(24)},
          {Variant("<Straat>Dorpsweg 1</Straat>"), Variant("Adres"), at(70)},
          {Variant(), Variant(""), at(0)}}},
        // The name is everything between "<" and ">".
        {"<B />", {{Variant::null(), Variant("B "), at(6)}, {Variant(), Variant(""), at(0)}}},
        {"<B x=\"1\"/>",
         {{Variant::null(), Variant("B x=\"1\""), at(11)}, {Variant(), Variant(""), at(0)}}},
        {"</>", {{Variant::null(), Variant(""), at(4)}, {Variant(), Variant(""), at(0)}}},
        // A start tag directly followed by its end tag holds the empty text, not null.
        {"<A></A><A/>",
         {{Variant(""), Variant("A"), at(8)},
          {Variant::null(), Variant("A"), at(12)},
          {Variant(), Variant(""), at(0)}}},
        // Content is taken verbatim, self-closing tags and entities included.
        {"<A> <b/>&amp; </A>",
         {{Variant(" <b/>&amp; "), Variant("A"), at(19)}, {Variant(), Variant(""), at(0)}}},
        {"no elements", {{Variant(), Variant(""), at(0)}}},
        {"", {{Variant(), Variant(""), at(0)}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(walk(Variant(c.text)), c.steps) << c.text;
    EXPECT_FALSE(XMLFout());
}

TEST_F(GetXMLTest, CountsPositionsInCharacters) {
    // é and ü take two bytes each; positions count them once.
    const std::vector<Step> expected = {
        {Variant("\xC3\xBC"), Variant("\xC3\xA9"), at(9)},
        {Variant::null(), Variant("B\xC3\xA9"), at(14)},
        {Variant("caf\xC3\xA9"), Variant("Naam"), at(34)},
        {Variant(), Variant(""), at(0)},
    };
    EXPECT_EQ(walk(Variant(
                  "<\xC3\xA9>\xC3\xBC</\xC3\xA9><B\xC3\xA9/> \xC3\xA9 <Naam>caf\xC3\xA9</Naam>")),
              expected);

    // A search from a position lands on the character there.
    Variant tag, pos = at(9);
    EXPECT_EQ(GetXML(Variant("<\xC3\xA9>x</\xC3\xA9>\xC3\xA9<B/>"), tag, pos), Variant::null());
    EXPECT_EQ(tag, Variant("B"));
    EXPECT_EQ(pos, at(14));
}

TEST_F(GetXMLTest, StartsFromTheGivenPosition) {
    const Variant text("<A>x</A><B/>");
    struct Case {
        Variant pos;
        Step step;
    };
    const Case cases[] = {
        {Variant(), {Variant("x"), Variant("A"), at(9)}},            // empty is 0
        {Variant("0"), {Variant("x"), Variant("A"), at(9)}},         // so is the text "0"
        {Variant(int16_t{1}), {Variant("x"), Variant("A"), at(9)}},  //
        {Variant(6.0), {Variant::null(), Variant("B"), at(13)}},     // past the first "<"
        {Variant("9"), {Variant::null(), Variant("B"), at(13)}},     //
        {Variant(int32_t{10}), {Variant(), Variant(""), at(0)}},     // past the last "<"
        {Variant(int32_t{13}), {Variant(), Variant(""), at(0)}},     // just beyond the end
        {Variant(int32_t{1000}), {Variant(), Variant(""), at(0)}},   // far beyond it
    };
    for (const Case& c : cases) {
        Variant tag("left over"), pos = c.pos;
        Variant answer = GetXML(text, tag, pos);
        EXPECT_EQ((Step{answer, tag, pos}), c.step) << c.pos.typeName() << " " << c.pos.toText();
    }
    EXPECT_FALSE(XMLFout());
}

TEST_F(GetXMLTest, NonTextIsScannedAsItsText) {
    Variant tag, pos;
    EXPECT_EQ(GetXML(Variant(), tag, pos), Variant());
    EXPECT_EQ(pos, at(0));
    EXPECT_EQ(GetXML(Variant(int16_t{5}), tag, pos), Variant());
    EXPECT_EQ(pos, at(0));
    EXPECT_FALSE(XMLFout());
}

TEST_F(GetXMLTest, AnElementHoldingItsOwnNameIsCutAtTheFirstEndTag) {
    const Variant text("<A><A>1</A></A>");
    Variant tag, pos(int16_t{0});
    EXPECT_EQ(GetXML(text, tag, pos), Variant("<A>1"));
    EXPECT_EQ(tag, Variant("A"));
    EXPECT_EQ(pos, at(12));
    EXPECT_FALSE(XMLFout());

    // The outer end tag is taken for a start tag named "/A", which has no end tag.
    boxes().expect(kInvalidCall, box::kOk, "GetXML: Foutje /A");
    EXPECT_EQ(GetXML(text, tag, pos), Variant());
    EXPECT_EQ(tag, Variant("/A"));
    EXPECT_EQ(pos, at(12));
    EXPECT_TRUE(XMLFout());
}

TEST_F(GetXMLTest, FailsOnceKeepingTagAndPosAsTheyWere) {
    struct Case {
        Variant text;
        Variant pos;
        std::string prompt;
        std::string title;
        Variant tagAfter;
        Variant posAfter;
    };
    const Case cases[] = {
        // A "<" without ">": Tag is still empty; Pos is at the "<".
        {Variant("ab<A"), Variant(), kInvalidCall, "GetXML: Foutje ", Variant(""), at(3)},
        // No end tag of exactly the same name.
        {Variant("<A>1</a>"), Variant(), kInvalidCall, "GetXML: Foutje A", Variant("A"), at(1)},
        {Variant("  <A x=\"1\">1</A>"), Variant(), kInvalidCall, "GetXML: Foutje A x=\"1\"",
         Variant("A x=\"1\""), at(3)},
        {Variant("<A>1</A >"), Variant(), kInvalidCall, "GetXML: Foutje A", Variant("A"), at(1)},
        {Variant("<?xml version=\"1.0\"?>"), Variant(), kInvalidCall,
         "GetXML: Foutje ?xml version=\"1.0\"?", Variant("?xml version=\"1.0\"?"), at(1)},
        {Variant("<!-- note --><A/>"), Variant(), kInvalidCall, "GetXML: Foutje !-- note --",
         Variant("!-- note --"), at(1)},
        // Positions count characters here too.
        {Variant("\xC3\xA9<\xC3\xA9>1</a>"), Variant(int16_t{0}), kInvalidCall,
         "GetXML: Foutje \xC3\xA9", Variant("\xC3\xA9"), at(2)},
        // A negative or null Pos fails the search; Pos stays as given.
        {Variant("<A>x</A>"), Variant(int16_t{-1}), kInvalidCall, "GetXML: Foutje ", Variant(""),
         Variant(int16_t{-1})},
        {Variant("<A>x</A>"), Variant(true), kInvalidCall, "GetXML: Foutje ", Variant(""),
         Variant(true)},
        {Variant("<A>x</A>"), Variant::null(), kNullUse, "GetXML: Foutje ", Variant(""),
         Variant::null()},
        // A null text (a self-closing element's content handed back in) yields no position.
        {Variant::null(), Variant(int16_t{0}), kNullUse, "GetXML: Foutje ", Variant(""),
         Variant::null()},
        {Variant::null(), Variant(int32_t{4}), kNullUse, "GetXML: Foutje ", Variant(""),
         Variant::null()},
        // A Pos that is no number at all.
        {Variant("<A>x</A>"), Variant("abc"), "13 - Typen komen niet overeen", "GetXML: Foutje ",
         Variant(""), Variant("abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        resetXMLFout();
        boxes().clear();
        boxes().expect(c.prompt, box::kOk, c.title);
        Variant tag(int16_t{7}), pos = c.pos;
        EXPECT_EQ(GetXML(c.text, tag, pos), Variant());
        EXPECT_EQ(tag, c.tagAfter);
        EXPECT_EQ(pos, c.posAfter);
        EXPECT_TRUE(XMLFout());
        EXPECT_EQ(boxes().shown().size(), 1u);
        EXPECT_EQ(boxes().verify(), "");
    }
}

TEST_F(GetXMLTest, NeverClearsTheFailureFlag) {
    XMLFout() = true;
    Variant tag, pos;
    EXPECT_EQ(GetXML(Variant("<A>x</A>"), tag, pos), Variant("x"));
    EXPECT_TRUE(XMLFout());
}

TEST_F(GetXMLTest, TheFailureFlagIsPerThreadAndResets) {
    XMLFout() = true;
    bool seenElsewhere = true;
    std::thread([&] { seenElsewhere = XMLFout(); }).join();
    EXPECT_FALSE(seenElsewhere);
    resetXMLFout();
    EXPECT_FALSE(XMLFout());
}

// Walks one level of `text` with the 64-bit Pos, as walk() does with the Long one.
std::vector<Step> walkWide(const Variant& text) {
    std::vector<Step> steps;
    Variant tag;
    int64_t pos = 0;
    do {
        Variant answer = GetXML(text, tag, pos);
        steps.push_back({answer, tag, pos == 0 ? at(0) : at(static_cast<int32_t>(pos))});
    } while (pos != 0 && !XMLFout());
    return steps;
}

TEST_F(GetXMLTest, TheWideFormAnswersAsTheLongForm) {
    const struct {
        const char* text;
        const char* failure;  // the title of its box, if it fails
    } cases[] = {
        {"<A>x</A><B/>", nullptr},
        {"\r\n  <Naam>Jansen</Naam>\r\n  <Adres><Straat>Dorpsweg 1</Straat></Adres>\r\n", nullptr},
        {"<\xC3\xA9>\xC3\xBC</\xC3\xA9><B\xC3\xA9/> \xC3\xA9 <Naam>caf\xC3\xA9</Naam>", nullptr},
        {"<A></A><A/>", nullptr},
        {"", nullptr},
        // Failures: the same box, Tag and Pos.
        {"ab<A", "GetXML: Foutje "},
        {"\xC3\xA9<\xC3\xA9>1</a>", "GetXML: Foutje \xC3\xA9"},
        {"<A><A>1</A></A>", "GetXML: Foutje /A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        resetXMLFout();
        if (c.failure)
            boxes().expect(kInvalidCall, box::kOk, c.failure);
        const std::vector<Step> steps = walk(Variant(c.text));
        EXPECT_EQ(XMLFout(), c.failure != nullptr);
        resetXMLFout();
        if (c.failure)
            boxes().expect(kInvalidCall, box::kOk, c.failure);
        EXPECT_EQ(walkWide(Variant(c.text)), steps);
        EXPECT_EQ(XMLFout(), c.failure != nullptr);
    }
}

TEST_F(GetXMLTest, TheWideFormFailsOnANegativePosOrANullText) {
    const struct {
        Variant text;
        int64_t pos;
        std::string prompt;
    } cases[] = {
        {Variant("<A>x</A>"), -1, kInvalidCall},
        {Variant("<A>x</A>"), std::numeric_limits<int64_t>::min(), kInvalidCall},
        {Variant::null(), 0, kNullUse},
        {Variant::null(), 4, kNullUse},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos);
        resetXMLFout();
        boxes().expect(c.prompt, box::kOk, "GetXML: Foutje ");
        Variant tag(int16_t{7});
        int64_t pos = c.pos;
        EXPECT_EQ(GetXML(c.text, tag, pos), Variant());
        EXPECT_EQ(tag, Variant(""));
        EXPECT_EQ(pos, c.pos);
        EXPECT_TRUE(XMLFout());
    }
}

// Beyond a Long's range: the Long form overflows, the wide one counts on. Needs 2 GiB of memory,
// so it runs with QUANDREL_TEST_LARGE_FILE=1.
TEST_F(GetXMLTest, TheWideFormCountsBeyondALong) {
    if (!std::getenv("QUANDREL_TEST_LARGE_FILE"))
        GTEST_SKIP() << "set QUANDREL_TEST_LARGE_FILE=1 to run";
    const std::size_t blanks = (std::size_t{1} << 31) + 5;
    Variant text(std::string(blanks, ' ') + "<\xC3\xA9>x</\xC3\xA9><B/>");
    Variant tag;
    int64_t pos = 0;
    EXPECT_EQ(GetXML(text, tag, pos), Variant("x"));
    EXPECT_EQ(tag, Variant("\xC3\xA9"));
    EXPECT_EQ(pos, static_cast<int64_t>(blanks) + 9);
    EXPECT_EQ(GetXML(text, tag, pos), Variant::null());
    EXPECT_EQ(tag, Variant("B"));
    EXPECT_EQ(pos, static_cast<int64_t>(blanks) + 13);
    EXPECT_EQ(GetXML(text, tag, pos), Variant());
    EXPECT_EQ(pos, 0);
    EXPECT_FALSE(XMLFout());

    boxes().expect("6 - " + failures::describe(failures::kOverflow), box::kOk,
                   "GetXML: Foutje \xC3\xA9");
    Variant longPos(int32_t{0});
    EXPECT_EQ(GetXML(text, tag, longPos), Variant());
    EXPECT_EQ(longPos, at(0));
    EXPECT_TRUE(XMLFout());
}

TEST(NextElement, AnswersViewsIntoTheTextWithByteOffsets) {
    const std::string text = "ab<\xC3\xA9>1</\xC3\xA9> <B/>";
    const std::optional<Element> first = nextElement(text, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name, "\xC3\xA9");
    EXPECT_EQ(first->name.data(), text.data() + 3);
    ASSERT_TRUE(first->content);
    EXPECT_EQ(*first->content, "1");
    EXPECT_EQ(first->content->data(), text.data() + 6);
    EXPECT_EQ(first->begin, 2u);
    EXPECT_EQ(first->end, 12u);
    EXPECT_EQ(std::string_view(text).substr(first->begin, first->end - first->begin),
              "<\xC3\xA9>1</\xC3\xA9>");

    const std::optional<Element> second = nextElement(text, first->end);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->name, "B");
    EXPECT_FALSE(second->content);
    EXPECT_EQ(second->begin, 13u);
    EXPECT_EQ(second->end, text.size());

    EXPECT_FALSE(nextElement(text, second->end));
    EXPECT_FALSE(nextElement(text, text.size() + 5));
}

TEST(NextElement, ThrowsWithTheTagAndTheOffsetOfItsStart) {
    struct Case {
        std::string text;
        std::string tag;
        std::size_t offset;
    };
    const Case cases[] = {
        {"ab<A", "", 2},
        {"\xC3\xA9<\xC3\xA9>1</a>", "\xC3\xA9", 2},
        {"<A x=\"1\">1</A>", "A x=\"1\"", 0},
    };
    for (const Case& c : cases) {
        try {
            nextElement(c.text, 0);
            ADD_FAILURE() << "no failure for " << c.text;
        } catch (const ExtractionFailure& failure) {
            EXPECT_EQ(failure.number(), failures::kInvalidProcedureCall);
            EXPECT_EQ(failure.tag(), c.tag);
            EXPECT_EQ(failure.offset(), c.offset);
        }
    }
}

// The outcome of one nextElement call, failures included, to compare two ways of finding it.
struct Found {
    std::optional<Element> element;
    std::optional<std::pair<std::string, std::size_t>> failure;
    bool operator==(const Found& other) const {
        const auto same = [](const Element& a, const Element& b) {
            return a.name == b.name && a.content == b.content && a.begin == b.begin &&
                   a.end == b.end;
        };
        if (element && other.element)
            return same(*element, *other.element);
        return !element && !other.element && failure == other.failure;
    }
};

Found find(std::string_view text, std::size_t from, EndTagFinder* endTags) {
    try {
        return {nextElement(text, from, endTags), std::nullopt};
    } catch (const ExtractionFailure& failure) {
        return {std::nullopt, std::pair(failure.tag(), failure.offset())};
    }
}

// Every start offset of `text`, and of every content below it, found both ways.
void expectTheFinderAgrees(std::string_view text, EndTagFinder& endTags) {
    for (std::size_t from = 0; from <= text.size(); ++from) {
        const Found scanned = find(text, from, nullptr);
        EXPECT_TRUE(find(text, from, &endTags) == scanned) << "at " << from << " of " << text;
        if (scanned.element && scanned.element->content)
            expectTheFinderAgrees(*scanned.element->content, endTags);
    }
}

TEST(NextElement, AnEndTagFinderFindsWhatTheScanFinds) {
    const char* const texts[] = {
        "<A><B>1</B><C>2</C></A><D/>",
        "<A><A>1</A></A>",         // the first end tag of the name, not the matching one
        "<A>1</A</A></A>",         // a "</" whose name runs into another end tag
        "<A>1<//A></A>",           // overlapping "</"
        "<a<b>1</a<b></a<b>",      // a "<" inside a name
        "<>1</></>",               // the empty name
        "<A>1</A",                 // no ">" after the last "</"
        "<A>1</B></A> <B>2</A>",   // an end tag before the element it would close
        "<A x>1</A x><A>2</A  >",  // blanks belong to the name
        "</A><A>1</A>",            // an end tag before any start tag
        "<A>\xC3\xA9</A><\xC3\xA9>2</\xC3\xA9>",
    };
    for (const std::string_view text : texts) {
        EndTagFinder indexed(text, 0);
        ASSERT_TRUE(indexed.indexed());
        expectTheFinderAgrees(text, indexed);
        EndTagFinder adaptive(text);
        expectTheFinderAgrees(text, adaptive);
    }
}

TEST(NextElement, AnEndTagFinderMakesItsIndexOnlyOnceScanningWouldCostMore) {
    std::string chain;
    for (int level = 0; level < 50; ++level)
        chain += "<N" + std::to_string(level) + "><L>1</L>";
    for (int level = 49; level >= 0; --level)
        chain += "</N" + std::to_string(level) + ">";
    EndTagFinder endTags(chain);
    const std::optional<Element> top = nextElement(chain, 0, &endTags);
    ASSERT_TRUE(top);
    EXPECT_FALSE(endTags.indexed());  // one pass over the text is what a flat walk costs
    for (std::optional<std::string_view> level = top->content; level;) {
        std::optional<Element> leaf = nextElement(*level, 0, &endTags);
        const std::optional<Element> below = nextElement(*level, leaf->end, &endTags);
        level = below ? below->content : std::nullopt;
    }
    EXPECT_TRUE(endTags.indexed());
}

TEST(NextElement, AnEndTagFinderAnswersOnlyForTheTextItWasMadeOf) {
    const std::string text = "<A>1</A>";
    EndTagFinder endTags(text, 0);
    EXPECT_TRUE(endTags.covers(text));
    EXPECT_TRUE(endTags.covers(std::string_view(text).substr(3, 2)));
    const std::string copy = text;
    EXPECT_FALSE(endTags.covers(copy));
    // A text the index does not cover is scanned: the copy's element is still found.
    const std::optional<Element> element = nextElement(copy, 0, &endTags);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->content->data(), copy.data() + 3);
}

// Counts what a finder tells the pages of its text.
struct CountedPages final : TextPages {
    void passed(std::size_t bytes) noexcept override { total += bytes; }
    std::size_t total = 0;
};

// A scan in pieces finds an end tag wherever it lies against the pieces' ends, and tells the
// pages how far it went, no further (a piece read again from where a tag may begin, at most);
// a text too large for the index is only ever scanned.
TEST(NextElement, AnEndTagFinderScanningInPiecesFindsWhatTheScanFinds) {
    const std::size_t piece = EndTagFinder::kScanPiece;
    const std::string name = "Polis";
    for (std::size_t before = 0; before <= name.size() + 4; ++before) {
        SCOPED_TRACE(before);
        // The element's content holds one other end tag first, so that the first "</" is not
        // its own and the scan goes on from just after that one, in pieces; its own end tag
        // begins `before` bytes before the end of the first piece.
        const std::string start = "<" + name + "><x>1</x>";
        const std::size_t firstPieceEnd = start.find("</x>") + 1 + piece;
        std::string text = start + std::string(firstPieceEnd - before - start.size(), 'a');
        text += "</" + name + ">" + std::string(piece, 'b') + "</" + name + ">";
        CountedPages pages;
        EndTagFinder endTags(text, EndTagFinder::kScansBeforeIndex, &pages);
        const Found found = find(text, 0, &endTags);
        EXPECT_TRUE(found == find(text, 0, nullptr));
        ASSERT_TRUE(found.element);
        EXPECT_EQ(found.element->end, firstPieceEnd - before + name.size() + 3);
        EXPECT_GE(pages.total, found.element->end - start.size());
        const std::size_t scanFrom = start.find("</x>") + 1;
        EXPECT_LE(pages.total, found.element->end - scanFrom + name.size() + 2);
    }
    const std::string large(EndTagFinder::kLargestIndexed + 1, ' ');
    EndTagFinder never(large, 0);
    EXPECT_FALSE(never.indexed());
}

class CutElementTest : public quandrel::testing::PlatformTest {};

TEST_F(CutElementTest, ReportsFailuresAsGetXMLDoes) {
    const std::optional<Element> found = cutElement(std::string_view("<A>x</A>"), 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "A");
    EXPECT_FALSE(XMLFout());

    EXPECT_FALSE(cutElement(std::string_view("text"), 0));
    EXPECT_FALSE(XMLFout());

    boxes().expect(kInvalidCall, box::kOk, "GetXML: Foutje A");
    EXPECT_FALSE(cutElement(std::string_view("<A>x</a>"), 0));
    EXPECT_TRUE(XMLFout());

    resetXMLFout();
    boxes().expect(kNullUse, box::kOk, "GetXML: Foutje ");
    EXPECT_FALSE(cutElement(std::nullopt, 0));
    EXPECT_TRUE(XMLFout());
}

}  // namespace
}  // namespace quandrel::xmlimport
