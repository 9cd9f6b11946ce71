// Temporary files: a new, empty file of a unique name in the directory of temporary files.
#pragma once

#include <cstddef>
#include <string>

#include "common/variant.h"

namespace quandrel::fileutil {

// The fixed length of the answer: a longest path of 259 characters and its terminating NUL.
inline constexpr size_t kTempNameLength = 260;

// Creates a new, empty file `<first 3 characters of Prefix><4 hex digits>.tmp` (fewer prefix
// characters when `Prefix` is shorter; a character Windows-1252 lacks becomes "?"; upper-case
// hex digits) in $TMPDIR, or /tmp when that is unset or empty, and answers its full path
// followed by NUL characters up to 260 characters in all: a caller takes the text before the
// first NUL. The file is created exclusively, so an
// existing file is never taken over; the digits are tried from a random start until a free
// name turns up.
//
// Reports no failure: when no file can be made (the directory missing or not writable, every
// name taken, a path of 260 characters or more) the answer is 260 NULs and nothing is created.
// A prefix holding "/" or a NUL would name a file elsewhere than in the directory of
// temporary files, so it makes no file either. A `Prefix` that does not convert to text throws
// the conversion's Failure.
std::string TempFileName(const Variant& Prefix);

}  // namespace quandrel::fileutil
