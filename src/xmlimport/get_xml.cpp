/*
 * Cuts elements out of a text by searching for "<", ">" and the end tag. nextElement does the
 * scan, nextElementOf adds the null check, and cutElement turns a failure into a box and XMLFout.
 * Both GetXML overloads run through getXML and extract, which differ only in the position type
 * handed in: it reads and writes the caller's Pos, while extract converts between character
 * positions and byte offsets. An ExtractionFailure carries the tag and offset that extract needs
 * to set Tag and Pos before the failure is reported.
 */
#include "xmlimport/get_xml.h"

#include <cstdint>
#include <limits>

#include "common/codepage.h"
#include "common/failure_numbers.h"
#include "messages/reports.h"
#include "platform/message_box.h"
#include "xmlimport/import_failure.h"

namespace quandrel::xmlimport {
namespace {

constexpr auto npos = std::string_view::npos;

// Shows the box only; `report` is what sets XMLFout as well.
void showBox(const Failure& failure, std::string_view tag, const messages::Reports& reports) {
    reports.failureBox(failure.record(),
                       std::to_string(failure.number()) + " - " + failure.description(),
                       platform::box::kOk, "GetXML: Foutje " + std::string(tag));
}

// A failure of the forms that tell it by XMLFout: its box, and the flag.
void report(const Failure& failure, std::string_view tag) {
    showBox(failure, tag, {});
    XMLFout() = true;
}

// UTF-8 bytes after a character's first have the form 10xxxxxx, so the bytes that fail this test
// count the characters.
bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte offset of the character at 1-based `position`; the text's size beyond its end.
std::size_t offsetOfPosition(std::string_view text, uint64_t position) {
    // In "é<a>" the bytes are C3 A9 3C and on: A9 is not counted, so position 2 gives offset 2. A
    // position past the end gives the size, from where nextElement finds nothing.
    uint64_t seen = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!isContinuationByte(text[at]) && ++seen == position)
            return at;
    }
    return text.size();
}

// The 1-based character position of the byte at `offset`.
uint64_t positionOfOffset(std::string_view text, std::size_t offset) {
    // The inverse of offsetOfPosition for the first byte of a character: offset 2 in "é<a>" has
    // one character before it, so position 2.
    return codepage::characterCount(text.substr(0, offset)) + 1;
}

// GetXML's Pos: a Long, 0 or empty from the beginning, null for a null text; a position beyond
// a Long's range overflows (6).
class LongPosition {
  public:
    // Holds a reference, so the copies passed by value to getXML and extract still write to the
    // caller's Pos.
    explicit LongPosition(Variant& pos) : pos_(pos) {}
    uint64_t start() const {
        // Tested before the conversion, so 0 and empty mean the beginning; whatever comes out
        // below 1 after toLong is refused.
        if (pos_.looseEquals(Variant(int32_t{0})))
            return 1;
        if (pos_.isNull())
            raise(failures::kInvalidUseOfNull);
        const int32_t start = pos_.toLong();
        if (start < 1)
            raise(failures::kInvalidProcedureCall);
        return static_cast<uint64_t>(start);
    }
    void set(uint64_t position) {
        // Checked before the assignment, so an overflow leaves Pos as it was: 2147483647 still
        // fits, 2147483648 fails.
        if (position > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            raise(failures::kOverflow);
        pos_ = Variant(static_cast<int32_t>(position));
    }
    void setNone() { pos_ = Variant(int32_t{0}); }
    void setNull() { pos_ = Variant::null(); }

  private:
    Variant& pos_;
};

// The 64-bit Pos: 0 from the beginning; it has no null, and stays as it was for a null text.
class WidePosition {
  public:
    explicit WidePosition(int64_t& pos) : pos_(pos) {}
    uint64_t start() const {
        if (pos_ < 0)
            raise(failures::kInvalidProcedureCall);
        return pos_ == 0 ? 1 : static_cast<uint64_t>(pos_);
    }
    void set(uint64_t position) { pos_ = static_cast<int64_t>(position); }
    void setNone() { pos_ = 0; }
    // Does nothing, but extract calls it for either position type.
    void setNull() {}

  private:
    int64_t& pos_;
};

// GetXML's steps; a failure leaves Tag and Pos as they stood at that moment.
template <typename Position>
Variant extract(const Variant& XMLText, Variant& Tag, Position Pos) {
    // Read before the text is looked at, so an invalid Pos is the failure told even when the text
    // is null too.
    const uint64_t start = Pos.start();
    if (XMLText.isNull()) {
        Pos.setNull();
        raise(failures::kInvalidUseOfNull);
    }
    // Owns the text when the variant holds none itself. It must live until the results are copied
    // into variants, since the element's views point into it.
    std::string converted;
    const std::string* held = XMLText.text();
    if (!held)
        converted = XMLText.toText();
    const std::string_view text = held ? *held : converted;

    std::optional<Element> element;
    try {
        element = nextElement(text, offsetOfPosition(text, start));
    } catch (const ExtractionFailure& failure) {
        // Tag goes first: if Pos.set overflows, that failure replaces this one, with Tag already
        // set.
        Tag = Variant(failure.tag());
        Pos.set(positionOfOffset(text, failure.offset()));
        throw;
    }
    if (!element) {
        Pos.setNone();
        // Empty means that no element follows; a self-closing element answers null below, so the
        // caller can tell them apart.
        return Variant();
    }
    Tag = Variant(element->name);
    Pos.set(positionOfOffset(text, element->end));
    return element->content ? Variant(*element->content) : Variant::null();
}

template <typename Position>
Variant getXML(const Variant& XMLText, Variant& Tag, Position Pos) {
    Tag = Variant(std::string());
    try {
        return extract(XMLText, Tag, Pos);
    } catch (const Failure& failure) {
        // Tag is read after extract has failed, so the title shows the name as far as the scan
        // got.
        report(failure, Tag.toText());
    }
    return Variant();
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
    // The line and column are found only through a finder whose text holds this one; otherwise the
    // record's place is left untouched.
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
    // failScan does not return, so `close` is a real offset from here on. The tag is empty because
    // no name could be delimited.
    if (close == npos)
        failScan({}, text, open, endTags);
    std::string_view name = text.substr(open + 1, close - open - 1);
    // "<br/>" gives the name "br", no content, and end 5.
    if (name.ends_with('/')) {
        name.remove_suffix(1);
        return Element{name, std::nullopt, open, close + 1};
    }
    // A finder that does not cover this text cannot be asked, so the plain search takes its place.
    const std::size_t endTag = endTags && endTags->covers(text) ? endTags->find(text, name, close)
                                                                : findEndTag(text, name, close);
    if (endTag == npos)
        failScan(std::string(name), text, open, endTags);
    // The 3 counts "</" and ">". In "<a>x</a>" close is 2 and endTag 4, so the content is the one
    // byte at 3 and end is 4 + 1 + 3 = 8.
    return Element{name, text.substr(close + 1, endTag - close - 1), open,
                   endTag + name.size() + 3};
}

std::optional<Element> nextElementOf(std::optional<std::string_view> text, std::size_t from,
                                     EndTagFinder* endTags) {
    // Thrown rather than answered as nullopt, which would read as the end of the level.
    if (!text)
        throw ExtractionFailure::ofNullText();
    return nextElement(*text, from, endTags);
}

void reportExtractionFailure(const ExtractionFailure& failure, const messages::Reports& reports) {
    showBox(failure, failure.tag(), reports);
}

std::optional<Element> cutElement(std::optional<std::string_view> text, std::size_t from,
                                  EndTagFinder* endTags) {
    try {
        return nextElementOf(text, from, endTags);
    } catch (const ExtractionFailure& failure) {
        // The answer is nullopt as at the end of a level, and the flag is not cleared here on
        // success, so a caller that tells them apart by XMLFout must start with it false.
        report(failure, failure.tag());
    }
    return std::nullopt;
}

Variant GetXML(const Variant& XMLText, Variant& Tag, Variant& Pos) {
    return getXML(XMLText, Tag, LongPosition(Pos));
}

Variant GetXML(const Variant& XMLText, Variant& Tag, int64_t& Pos) {
    return getXML(XMLText, Tag, WidePosition(Pos));
}

}  // namespace quandrel::xmlimport
