// Element extraction, the import's one XML reader: a plain text scan, without a parser, that
// cuts the next element out of a text.
//
// An element, as this scan sees it, is a start tag "<" name ">", its content, and the first
// following end tag "</" name ">" with exactly the same name; or a single tag whose text between
// "<" and ">" ends in "/" (self-closing; its name is that text without the "/"). The name is the
// whole text between "<" and ">", unchanged: blanks, attributes and anything else belong to it.
// All comparisons are case-sensitive, and text before, between and after elements is passed
// over. A "<" without a following ">", and a start tag without its end tag (a misspelt or
// differently cased end tag, attributes, a comment, a processing instruction, a document type
// declaration, a character-data section), fail with 5 (invalid procedure call).
//
// A caller walks one level of a text by asking for the next element from where the previous
// one ended, until none is left. Nothing is kept between calls.
//
// Three forms:
// - nextElement (and nextElementOf, for a text that may be null): views into the caller's
//   text, offsets in bytes from 0, failures thrown. Each call scans forward once from its offset
//   and copies nothing. The intake and the store walk with it and report a failure at one place
//   (reportExtractionFailure).
// - cutElement: nextElementOf with the failure handling of GetXML, for a caller that tells a
//   failure by XMLFout.
// - GetXML: the loosely typed form of the public surface, positions in characters from 1; beside
//   it the same with a 64-bit position, for texts longer than a Long can count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/failure.h"
#include "common/variant.h"
#include "messages/reports.h"
#include "xmlimport/end_tag_finder.h"

namespace quandrel::xmlimport {

struct Element {
    std::string_view name;
    std::optional<std::string_view> content;  // nullopt: a self-closing element
    std::size_t begin = 0;                    // offset of its "<"
    std::size_t end = 0;                      // offset just past it: where the next search starts
};

// A failed extraction (5, invalid procedure call), with the element name as far as it was read
// (empty when the "<" had no ">") and the offset of the element's "<"; or a null text handed in
// (94, invalid use of null), with an empty name.
class ExtractionFailure : public Failure {
  public:
    ExtractionFailure(std::string tag, std::size_t offset);
    static ExtractionFailure ofNullText();
    const std::string& tag() const noexcept { return tag_; }
    // The tag as the database's text spells it, for a text walked in another encoding.
    void setTag(std::string tag) { tag_ = std::move(tag); }
    std::size_t offset() const noexcept { return offset_; }

  private:
    ExtractionFailure(int32_t number, std::string tag, std::size_t offset);

    std::string tag_;
    std::size_t offset_;
};

// The next element that starts at or after byte `from` of `text`, or nullopt when no "<" follows
// (also when `from` lies beyond the end). The views point into `text`. Throws ExtractionFailure.
// With `endTags`, a finder for a text that holds `text`, the end tag is found through it: the
// same answer, and a walk of all levels stays linear in the text; a failure then also says the
// line and column in the finder's text of the element's "<" (counted only then).
std::optional<Element> nextElement(std::string_view text, std::size_t from,
                                   EndTagFinder* endTags = nullptr);

// As nextElement, for a text that may be null (a self-closing element's content handed back
// in), which fails with 94 (ExtractionFailure::ofNullText).
std::optional<Element> nextElementOf(std::optional<std::string_view> text, std::size_t from,
                                     EndTagFinder* endTags = nullptr);

// Reports a failed extraction as GetXML does, to `reports`: one box (code 0) with the number, " - "
// and the description, titled "GetXML: Foutje " and the name as far as it was read. XMLFout is the
// caller's to set.
void reportExtractionFailure(const ExtractionFailure& failure, const messages::Reports& reports);

// As nextElementOf, but a failure is reported (reportExtractionFailure), sets XMLFout and answers
// nullopt, so the caller tells the end of a level from a failure by XMLFout alone.
std::optional<Element> cutElement(std::optional<std::string_view> text, std::size_t from,
                                  EndTagFinder* endTags = nullptr);

// The loosely typed form. `Tag` becomes "" first, whatever it held. `Pos` is a character
// position counted from 1 (characters, not bytes, of the UTF-8 text); 0 on entry means from the
// beginning. On success the answer is the element's content as text (null for a self-closing
// element), `Tag` its name and `Pos` the position just past it; when no element follows, the
// answer is empty and `Pos` 0.
//
// Failures never reach the caller. They show one box (code 0) with the number, " - " and the
// description, titled "GetXML: Foutje " and `Tag` as it stands; set XMLFout; and answer empty,
// with `Tag` and `Pos` as they were when the failure happened: at the "<" for a failed scan, as
// given for a negative `Pos` (5) or a null `Pos` (94), and null for a null `XMLText` (94), whose
// search yields no position. XMLFout is only ever set here, never cleared.
//
// Positions are converted to and from byte offsets, which takes a pass over the text before
// them; walks of large texts belong to nextElement. A position beyond a Long's range
// (2,147,483,647) fails with 6 (overflow), `Pos` as it was.
Variant GetXML(const Variant& XMLText, Variant& Tag, Variant& Pos);

// The same with a 64-bit `Pos`, for texts of any length: 0 means from the beginning, a negative
// `Pos` fails with 5, and a null `XMLText` (94) leaves `Pos` as it was.
Variant GetXML(const Variant& XMLText, Variant& Tag, int64_t& Pos);

}  // namespace quandrel::xmlimport
