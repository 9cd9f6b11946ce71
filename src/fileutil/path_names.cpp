#include "fileutil/path_names.h"

#include <string_view>

#include "common/codepage.h"

namespace quandrel::fileutil {
namespace {

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The byte length of the character that starts at `at`.
size_t characterLengthAt(std::string_view text, size_t at) {
    size_t end = at + 1;
    while (end < text.size() && isContinuationByte(text[end]))
        ++end;
    return end - at;
}

// The byte offset at which the last character starts.
size_t lastCharacterStart(std::string_view text) {
    size_t start = text.size() - 1;
    while (start > 0 && isContinuationByte(text[start]))
        --start;
    return start;
}

}  // namespace

std::string StripLeftTo(const Variant& Text, const Variant& Delimiter, bool SkipFirst) {
    const std::string whole = Text.toText();
    const std::string delimiter = Delimiter.toText();
    std::string_view text = whole;
    if (SkipFirst && !text.empty())
        text.remove_prefix(characterLengthAt(text, 0));
    if (delimiter.empty())
        return {};  // "" occurs in every text that is not empty
    // Dropping from the front stops one character into the last occurrence.
    const size_t last = text.rfind(delimiter);
    if (last == std::string_view::npos)
        return std::string(text);
    return std::string(text.substr(last + characterLengthAt(text, last)));
}

std::string StripRightTo(const Variant& Text, const Variant& Delimiter, bool SkipLast) {
    const std::string whole = Text.toText();
    const std::string delimiter = Delimiter.toText();
    std::string_view text = whole;
    if (SkipLast && !text.empty())
        text = text.substr(0, lastCharacterStart(text));
    // Only a one-character delimiter can equal a last character.
    if (codepage::characterCount(delimiter) != 1)
        return {};
    const size_t last = text.rfind(delimiter);
    if (last == std::string_view::npos)
        return {};
    return std::string(text.substr(0, last + delimiter.size()));
}

std::string FileFromFullFilename(const Variant& FullFilename) {
    return StripLeftTo(FullFilename, Variant(kSeparator), false);
}

std::string DirFromFullFilename(const Variant& FullFilename) {
    return StripRightTo(FullFilename, Variant(kSeparator), true);
}

}  // namespace quandrel::fileutil
