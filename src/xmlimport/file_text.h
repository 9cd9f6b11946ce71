// How the bytes of an input file become the text that is stored.
//
// A file that starts with a UTF-8 byte-order mark, or whose declaration names the encoding
// UTF-8 and whose bytes are valid UTF-8, is read as UTF-8 (without its byte-order mark). Every
// other file is Windows-1252, one character per byte, as the files always were. Either way the
// result is UTF-8, the database's text.
#pragma once

#include <string>
#include <string_view>

namespace quandrel::xmlimport {

// Takes the bytes over: the text is made in their buffer, so a large file is held once.
std::string decodeFileText(std::string&& bytes);

// True when the declaration at the start of the text names the encoding UTF-8.
bool declaresUtf8(std::string_view bytes);

}  // namespace quandrel::xmlimport
