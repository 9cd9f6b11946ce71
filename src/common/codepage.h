// Windows-1252, the single-byte code page the component's files are written in. The five
// unassigned bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D map to the control characters of the same
// value, so that every byte value round-trips. And UTF-16, checked strictly, for the
// files that come with its byte-order mark.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quandrel::codepage {

// Each byte becomes one character, written as UTF-8.
std::string cp1252ToUtf8(std::string_view bytes);

// The same conversion within the text's own buffer, so a large text is never held twice.
void cp1252ToUtf8InPlace(std::string& text);

// Each character becomes one byte; a character that Windows-1252 lacks becomes "?" and clears
// `lossless` when given. Invalid UTF-8 bytes are taken one by one as Windows-1252 characters.
std::string utf8ToCp1252(std::string_view text, bool* lossless = nullptr);

// UTF-16 code units, two bytes each, high byte first when `bigEndian`, written as UTF-8. Nullopt
// when the bytes are not well-formed UTF-16: an odd count, or a surrogate without its other
// half; `invalidAt` is then set to the offset of the first byte in fault.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian,
                                       size_t* invalidAt = nullptr);

// True when the bytes are well-formed UTF-8.
bool isValidUtf8(std::string_view bytes);

// True when every byte is ASCII: text that reads the same in Windows-1252 and UTF-8.
bool isAscii(std::string_view bytes);

// Number of characters (code points) in a UTF-8 text.
size_t characterCount(std::string_view utf8);

}  // namespace quandrel::codepage
