// Rounding of amounts to 0 to 4 decimals, halves always upwards (towards plus infinity, also for
// negative amounts: -2.5 gives -2).
//
// The arithmetic is binary double precision with the constants 0.5, 0.05, 0.005, 0.0005 and
// 0.00005, not decimal arithmetic, so an amount whose binary value lies just below a half
// rounds down: 1.005 with 2 decimals gives 1.
#pragma once

#include "common/variant.h"

namespace quandrel::convert {

// floor((bedrag + half unit) * scale) / scale as a double. Any `decimalen` other than 0 to 4
// shows the box "Afronden niet mogelijk" and answers `bedrag` unchanged. Throws Failure 6
// (overflow) when the scaled amount is out of the double range. The arguments are taken by
// reference for calls by name and are never changed.
Variant Round(Variant& bedrag, Variant& decimalen);

}  // namespace quandrel::convert
