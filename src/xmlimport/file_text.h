// How the bytes of an input file become the text that is stored.
//
// The first rule that holds decides:
// - A UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian): the file is UTF-16,
//   surrogate pairs included, whatever its declaration names. An odd number of bytes or a
//   surrogate without its other half refuses the file (utf16_text.h).
// - A UTF-8 byte-order mark, and the bytes after it are valid UTF-8: UTF-8.
// - A declaration that names the encoding "UTF-8" or "UTF8" (in any case), and all bytes are
//   valid UTF-8: UTF-8. Spaces, tabs and line breaks before "<?xml" are allowed.
// - Otherwise Windows-1252, one character per byte: the code page files without a mark or
//   declaration are written in.
// The result is UTF-8, the database's text, without any byte-order mark; the top element is
// looked for in it as in any file (the first "<" after the first "?>"), so blanks before the
// declaration change nothing there. The processed copy is written from the bytes before they
// are decoded: it stays the file as it came, in whatever encoding.
#pragma once

#include <string>
#include <string_view>

namespace quandrel::xmlimport {

// What the first bytes of a file say of its encoding, by the rules above. For the two UTF-8
// answers the bytes after any mark must also be valid UTF-8, or the file is Windows-1252 after
// all (mark included).
enum class HeadEncoding {
    Utf16LittleEndian,
    Utf16BigEndian,
    Utf8Marked,
    Utf8Declared,
    Windows1252
};
HeadEncoding encodingOfHead(std::string_view head);

// The UTF-8 byte-order mark, which a marked UTF-8 text loses.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The text of all of `bytes` at once, by the rules above; the store walks a file's text without
// holding it (walk_text.h). Takes the bytes over: UTF-8 and Windows-1252 text is made in their
// buffer; UTF-16 needs a buffer of its own, and the bytes are let go once it is made. Throws the
// Failure that refuses a damaged UTF-16 file.
std::string decodeFileText(std::string&& bytes);

// True when the declaration at the start of the text, after any blanks, names the encoding
// UTF-8.
bool declaresUtf8(std::string_view bytes);

}  // namespace quandrel::xmlimport
