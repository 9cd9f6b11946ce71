// Amounts for the fixed-width text records of IBM mainframe systems.
//
// A picture's last character selects its kind:
//   "0"  plain: digit positions only; a negative amount gets a leading "-" (00000000);
//   "+"  sign only when negative: the "+" is the last digit position, and a negative amount
//        carries its sign in that digit (0000000+);
//   "-"  sign always: the "-" is the last digit position, and every amount carries its sign in
//        that digit, zero as positive (0000000-).
// The rest of the picture is "0" placeholders with an optional decimal point (picture.h).
//
// The sign travels in the last digit as the signed overpunch of zoned-decimal numbers:
//   digit     0 1 2 3 4 5 6 7 8 9
//   positive  { A B C D E F G H I
//   negative  } J K L M N O P Q R
//
// The arguments are taken by reference for calls by name and are never changed.
#pragma once

#include "common/variant.h"

namespace quandrel::convert {

// `bedrag` (a number) written with the picture `formaat`. A picture of another kind, or with
// characters other than "0" and one ".", shows the box "Systeemfout: Dit IBM formaat is onbekend"
// and answers an empty value.
Variant FormatIbmBedrag(Variant& bedrag, Variant& formaat);

// The text `bedrag` with its last digit overpunched with the sign `teken` ("+" or "-"); a last
// character that is not a digit stays. Another sign shows the box "Systeemfout: Teken bij IBM
// conversie onbekend" and answers the text unchanged. An empty `bedrag` has no last character:
// that throws Failure 5 (invalid procedure call) to the caller.
Variant ConvertIbmTeken(Variant& bedrag, Variant& teken);

}  // namespace quandrel::convert
