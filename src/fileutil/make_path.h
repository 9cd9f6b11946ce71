// Creating a missing directory with the user's consent, and the missing directories above it.
#pragma once

#include <cstdint>

#include "common/variant.h"

namespace quandrel::fileutil {

// Creates the directory part of `Filenaam` (StripRightTo with "/" and `MinstensEenByte`: with
// it the last character is ignored first, so that a directory path ending in "/" gives its
// parent) and answers 0, or -1 when nothing was made.
//
// With `Vraag` exactly "J" an OK/Cancel box asks first: the directory as prompt, titled
// "Pad bestaat niet. Dit pad aanmaken?"; any answer but OK gives -1. Any other `Vraag` ("j"
// included) asks nothing. A directory without a "/" before its own last one (a relative
// one-level path such as "data/", the root "/", "") gives -1 after the question and creates
// nothing. When the directory above is missing (failure 76), MkPath makes that one first in the
// same way, asking its own question (the deeper level is asked first), then tries again; a
// directory that exists already, a refused creation, or a cancelled question above gives -1.
// With `Melding`, the line "Directory aangemaakt:" and the directory goes to the messages
// window (phase 1), for this level only.
//
// The directory is made with its name exactly as given: names here are case-sensitive, and
// changing the case of any letter would make another directory than the one the caller needs.
//
// A `Filenaam` that does not convert to text throws the conversion's Failure; nothing else
// throws.
int16_t MkPath(const Variant& Filenaam, const Variant& Vraag, bool MinstensEenByte,
               bool Melding = false);

}  // namespace quandrel::fileutil
