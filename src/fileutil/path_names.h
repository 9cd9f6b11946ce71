// Cutting paths at their last separator. The helpers know only the delimiter they are given;
// the file services always give "/", the one separator of POSIX paths. A directory
// part, as these produce it, ends in "/".
//
// Texts are UTF-8 and a character is a whole UTF-8 sequence. None of these fails for a text:
// a value that does not convert to text (null) throws the conversion's Failure.
#pragma once

#include <string>

#include "common/variant.h"

namespace quandrel::fileutil {

// The separator of every path the file services build or cut.
inline constexpr const char* kSeparator = "/";

// What follows the last `Delimiter`: drops characters from the front while `Delimiter`
// occurs in what is left, after first dropping one with `SkipFirst`. A text without the
// delimiter comes back whole (less its first character with `SkipFirst`); a text that ends in
// it gives "". An empty delimiter gives "".
std::string StripLeftTo(const Variant& Text, const Variant& Delimiter, bool SkipFirst);

// The text up to and including the last `Delimiter`: drops characters from the end while the
// last one differs from `Delimiter`, after first dropping one with `SkipLast`; "" when there
// is none. With `SkipLast` a text ending in the delimiter gives the part up to the one before
// it ("/a/b/" gives "/a/"). A delimiter of more or fewer than one character gives "".
std::string StripRightTo(const Variant& Text, const Variant& Delimiter, bool SkipLast);

// The file part: "/dir/file.txt" gives "file.txt", "file.txt" itself, "/dir/" "".
std::string FileFromFullFilename(const Variant& FullFilename);

// The directory part, ending in "/": "/dir/file.txt" gives "/dir/", "/dir/" gives "/" (the
// directory that holds dir), "file.txt" "".
std::string DirFromFullFilename(const Variant& FullFilename);

}  // namespace quandrel::fileutil
