#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "common/codepage.h"
#include "fuzz_checks.h"
#include "fuzz_targets.h"
#include "xmlimport/get_xml.h"
#include "xmlimport/import_failure.h"

namespace quandrel::fuzz {
namespace {

using xmlimport::Element;
using xmlimport::ExtractionFailure;
constexpr auto npos = std::string_view::npos;

// Levels below the top one that are walked too; deeper content was walked as text already.
constexpr int kMaxDepth = 6;

bool sameElement(const std::optional<Element>& a, const std::optional<Element>& b) {
    if (!a || !b)
        return !a && !b;
    return a->name == b->name && a->content == b->content && a->begin == b->begin &&
           a->end == b->end;
}

// What must hold of an element nextElement found at or after `from`.
void checkElement(std::string_view text, std::size_t from, const Element& e) {
    require(e.begin == text.find('<', from), "an element starts at the first '<'");
    require(e.end > e.begin && e.end <= text.size(), "an element ends after it starts");
    require(e.name.data() == text.data() + e.begin + 1, "the name follows the '<'");
    require(e.name.find('>') == npos, "the name holds no '>'");
    const std::size_t afterName = e.begin + 1 + e.name.size();
    if (!e.content) {
        require(text.substr(afterName, 2) == "/>", "a self-closing tag ends in \"/>\"");
        require(e.end == afterName + 2, "a self-closing element is its tag");
        return;
    }
    require(text[afterName] == '>', "the start tag ends after the name");
    const std::string endTag = "</" + std::string(e.name) + ">";
    require(e.content->data() == text.data() + afterName + 1, "the content follows the start tag");
    require(e.content->data() + e.content->size() + endTag.size() == text.data() + e.end,
            "the end tag follows the content");
    require(text.substr(e.end - endTag.size(), endTag.size()) == endTag,
            "the element ends in its own end tag");
    require(e.content->find(endTag) == npos, "the end tag is the first one after the start tag");
}

// What must hold when nextElement failed at or after `from`.
void checkFailure(std::string_view text, std::size_t from, const ExtractionFailure& failure) {
    require(failure.offset() == text.find('<', from), "a failure names the first '<'");
    const std::size_t close = text.find('>', failure.offset());
    if (close == npos) {
        require(failure.tag().empty(), "a '<' without '>' has no tag yet");
        return;
    }
    require(failure.tag() == text.substr(failure.offset() + 1, close - failure.offset() - 1),
            "a failure names the tag text");
    require(text.find("</" + failure.tag() + ">", close) == npos,
            "a failure has no end tag to find");
}

// Finders of the whole input: one that looks every end tag up in its index, and one that
// makes its index only after scanning a while, as the store's does.
struct Finders {
    explicit Finders(std::string_view input) : indexed(input, 0), adaptive(input) {}
    xmlimport::EndTagFinder indexed;
    xmlimport::EndTagFinder adaptive;
};

// nextElement through either finder must find what it finds by scanning.
void checkFinders(std::string_view text, std::size_t from, const std::optional<Element>& scanned,
                  const ExtractionFailure* failure, Finders& finders) {
    for (xmlimport::EndTagFinder* finder : {&finders.indexed, &finders.adaptive}) {
        try {
            const std::optional<Element> found = xmlimport::nextElement(text, from, finder);
            require(!failure && sameElement(found, scanned),
                    "the end tag finder finds what the scan finds");
        } catch (const ExtractionFailure& found) {
            require(failure && found.tag() == failure->tag() && found.offset() == failure->offset(),
                    "the end tag finder fails where the scan fails");
        }
    }
}

// One level of `text`, and the levels below it, with nextElement; cutElement and the end tag
// finders must agree.
void walkLevel(std::string_view text, int depth, CountedBoxes& boxes, Finders& finders) {
    for (std::size_t from = 0;;) {
        std::optional<Element> element;
        xmlimport::resetXMLFout();
        const int shownBefore = boxes.shown();
        try {
            element = xmlimport::nextElement(text, from);
        } catch (const ExtractionFailure& failure) {
            checkFailure(text, from, failure);
            checkFinders(text, from, std::nullopt, &failure, finders);
            require(!xmlimport::cutElement(text, from), "cutElement fails where nextElement does");
            require(xmlimport::XMLFout(), "a failure of cutElement sets XMLFout");
            require(boxes.shown() == shownBefore + 1, "a failure of cutElement shows one box");
            require(boxes.lastTitle() == "GetXML: Foutje " + failure.tag(),
                    "the box is titled with the tag");
            return;
        }
        checkFinders(text, from, element, nullptr, finders);
        require(sameElement(xmlimport::cutElement(text, from), element),
                "cutElement cuts what nextElement cuts");
        require(!xmlimport::XMLFout() && boxes.shown() == shownBefore,
                "cutElement reports nothing when it succeeds");
        if (!element) {
            require(text.find('<', from) == npos, "a level ends where no '<' follows");
            return;
        }
        checkElement(text, from, *element);
        if (element->content && depth < kMaxDepth)
            walkLevel(*element->content, depth + 1, boxes, finders);
        from = element->end;
    }
}

int32_t characterPosition(std::string_view text, std::size_t offset) {
    return static_cast<int32_t>(codepage::characterCount(text.substr(0, offset)) + 1);
}

// The top level once more with GetXML: the same tags and contents, positions in characters.
void walkWithGetXml(std::string_view text, CountedBoxes& boxes) {
    if (!codepage::isValidUtf8(text))
        return;  // positions count the characters of UTF-8 text
    const Variant xmlText{std::string(text)};
    Variant tag;
    Variant pos = int32_t{0};
    for (std::size_t from = 0;;) {
        std::optional<Element> expected;
        std::optional<ExtractionFailure> failure;
        try {
            expected = xmlimport::nextElement(text, from);
        } catch (const ExtractionFailure& f) {
            failure = f;
        }
        xmlimport::resetXMLFout();
        const int shownBefore = boxes.shown();
        const Variant answer = xmlimport::GetXML(xmlText, tag, pos);
        if (failure) {
            require(xmlimport::XMLFout() && boxes.shown() == shownBefore + 1,
                    "a failure of GetXML sets XMLFout and shows one box");
            require(answer.isEmpty(), "a failure of GetXML answers empty");
            require(tag.toText() == failure->tag(), "after a failure Tag holds the tag text");
            require(pos.toLong() == characterPosition(text, failure->offset()),
                    "after a failure Pos stands at the '<'");
            return;
        }
        require(!xmlimport::XMLFout() && boxes.shown() == shownBefore,
                "GetXML reports nothing when it succeeds");
        if (!expected) {
            require(answer.isEmpty() && tag.toText().empty() && pos.toLong() == 0,
                    "at the end of a level GetXML answers empty, Tag \"\" and Pos 0");
            return;
        }
        require(tag.toText() == expected->name, "GetXML's Tag is the element's name");
        if (expected->content) {
            require(answer.isText() && *answer.text() == *expected->content,
                    "GetXML answers the element's content");
        } else {
            require(answer.isNull(), "GetXML answers null for a self-closing element");
        }
        require(pos.toLong() == characterPosition(text, expected->end),
                "GetXML's Pos stands just past the element");
        from = expected->end;
    }
}

}  // namespace

void walkElements(std::string_view input) {
    const auto boxes = std::make_shared<CountedBoxes>();
    const platform::ScopedServices services({boxes, nullptr, nullptr, nullptr, nullptr});
    Finders finders(input);
    walkLevel(input, 0, *boxes, finders);
    walkWithGetXml(input, *boxes);
    xmlimport::resetXMLFout();
}

}  // namespace quandrel::fuzz
