// Integers packed into texts of 2 or 4 characters, to keep them in a text field or a
// fixed-length record: the bytes of the integer, least significant first, two's complement,
// each byte one Windows-1252 character (written as UTF-8 here, like every text).
//
// The arguments are taken by reference for calls by name and are never changed.
#pragma once

#include "common/variant.h"

namespace quandrel::convert {

// `piX` as a 16-bit integer packed into 2 characters: MKI(256) is the characters 0 and 1.
Variant MKI(Variant& piX);
// `plX` as a 32-bit integer packed into 4 characters: MKL(65536) is the characters 0, 0, 1, 0.
Variant MKL(Variant& plX);

// The 16-bit integer packed in `ptX`. A text of other than 2 characters throws Failure 13 with
// the description "Illegal function call (CVI)" and the source "Alg". A character outside
// Windows-1252 reads as the byte of "?".
Variant CVI(Variant& ptX);
// The 32-bit integer packed in `ptX`; as CVI, with 4 characters and "Illegal function call
// (CVL)".
Variant CVL(Variant& ptX);

}  // namespace quandrel::convert
