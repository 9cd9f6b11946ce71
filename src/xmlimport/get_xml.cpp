#include "xmlimport/get_xml.h"

#include <cstdint>
#include <limits>

#include "common/codepage.h"
#include "common/failure_numbers.h"
#include "platform/message_box.h"
#include "xmlimport/import_failure.h"

namespace quandrel::xmlimport {
namespace {

constexpr auto npos = std::string_view::npos;

void report(const Failure& failure, std::string_view tag) {
    platform::failureBox(failure.record(),
                         std::to_string(failure.number()) + " - " + failure.description(),
                         platform::box::kOk, "GetXML: Foutje " + std::string(tag));
    XMLFout() = true;
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offset of the character at 1-based `position`; the text's size beyond its end.
std::size_t offsetOfPosition(std::string_view text, int32_t position) {
    int32_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!isContinuationByte(text[at]) && ++seen == position)
            return at;
    }
    return text.size();
}

// The 1-based character position of the byte at `offset`.
Variant positionOfOffset(std::string_view text, std::size_t offset) {
    const std::size_t position = codepage::characterCount(text.substr(0, offset)) + 1;
    if (position > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
        raise(failures::kOverflow);
    return Variant(static_cast<int32_t>(position));
}

// Where the search for "<" starts, as a 1-based position.
int32_t searchStart(const Variant& Pos) {
    if (Pos.looseEquals(Variant(int32_t{0})))
        return 1;
    if (Pos.isNull())
        raise(failures::kInvalidUseOfNull);
    const int32_t start = Pos.toLong();
    if (start < 1)
        raise(failures::kInvalidProcedureCall);
    return start;
}

// GetXML's steps; a failure leaves Tag and Pos as they stood at that moment.
Variant extract(const Variant& XMLText, Variant& Tag, Variant& Pos) {
    const int32_t start = searchStart(Pos);
    if (XMLText.isNull()) {
        Pos = Variant::null();
        raise(failures::kInvalidUseOfNull);
    }
    std::string converted;
    const std::string* held = XMLText.text();
    if (!held)
        converted = XMLText.toText();
    const std::string_view text = held ? *held : converted;

    std::optional<Element> element;
    try {
        element = nextElement(text, offsetOfPosition(text, start));
    } catch (const ExtractionFailure& failure) {
        Tag = Variant(failure.tag());
        Pos = positionOfOffset(text, failure.offset());
        throw;
    }
    if (!element) {
        Pos = Variant(int32_t{0});
        return Variant();
    }
    Tag = Variant(element->name);
    Pos = positionOfOffset(text, element->end);
    return element->content ? Variant(*element->content) : Variant::null();
}

}  // namespace

ExtractionFailure::ExtractionFailure(int32_t number, std::string tag, std::size_t offset)
    : Failure(number, failures::describe(number)), tag_(std::move(tag)), offset_(offset) {}

ExtractionFailure::ExtractionFailure(std::string tag, std::size_t offset)
    : ExtractionFailure(failures::kInvalidProcedureCall, std::move(tag), offset) {}

ExtractionFailure ExtractionFailure::ofNullText() {
    return ExtractionFailure(failures::kInvalidUseOfNull, {}, 0);
}

namespace {

// The failed scan of the element at `open`; a walk of the file's text (`endTags` covering
// `text`) knows where in the file that is.
[[noreturn]] void failScan(std::string tag, std::string_view text, std::size_t open,
                           const EndTagFinder* endTags) {
    ExtractionFailure failure(std::move(tag), open);
    if (endTags && endTags->covers(text)) {
        const TextPlace place = endTags->placeOf(text, open);
        failure.record().line = place.line;
        failure.record().column = place.column;
    }
    throw failure;
}

}  // namespace

std::optional<Element> nextElement(std::string_view text, std::size_t from, EndTagFinder* endTags) {
    const std::size_t open = text.find('<', from);
    if (open == npos)
        return std::nullopt;
    const std::size_t close = text.find('>', open);
    if (close == npos)
        failScan({}, text, open, endTags);
    std::string_view name = text.substr(open + 1, close - open - 1);
    if (name.ends_with('/')) {
        name.remove_suffix(1);
        return Element{name, std::nullopt, open, close + 1};
    }
    const std::size_t endTag = endTags && endTags->covers(text) ? endTags->find(text, name, close)
                                                                : findEndTag(text, name, close);
    if (endTag == npos)
        failScan(std::string(name), text, open, endTags);
    return Element{name, text.substr(close + 1, endTag - close - 1), open,
                   endTag + name.size() + 3};
}

std::optional<Element> nextElementOf(std::optional<std::string_view> text, std::size_t from,
                                     EndTagFinder* endTags) {
    if (!text)
        throw ExtractionFailure::ofNullText();
    return nextElement(*text, from, endTags);
}

void reportExtractionFailure(const ExtractionFailure& failure) {
    report(failure, failure.tag());
}

std::optional<Element> cutElement(std::optional<std::string_view> text, std::size_t from,
                                  EndTagFinder* endTags) {
    try {
        return nextElementOf(text, from, endTags);
    } catch (const ExtractionFailure& failure) {
        reportExtractionFailure(failure);
    }
    return std::nullopt;
}

Variant GetXML(const Variant& XMLText, Variant& Tag, Variant& Pos) {
    Tag = Variant(std::string());
    try {
        return extract(XMLText, Tag, Pos);
    } catch (const Failure& failure) {
        report(failure, Tag.toText());
    }
    return Variant();
}

}  // namespace quandrel::xmlimport
