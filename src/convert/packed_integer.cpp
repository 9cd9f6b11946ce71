/*
 * Packs integers into texts byte by byte and reads them back. pack and unpack take the length from
 * the integer type, so the 16-bit and 32-bit functions share their loops, and the two loops must
 * agree on the byte order.
 */
#include "convert/packed_integer.h"

#include <cstdint>
#include <string>
#include <type_traits>

#include "common/codepage.h"
#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::convert {
namespace {

template <typename Int>
Variant pack(Int value) {
    // Shifting the unsigned form gives the two's complement bytes: -2 as 16 bits packs as FE, FF.
    const auto bits = static_cast<std::make_unsigned_t<Int>>(value);
    std::string bytes(sizeof(Int), '\0');
    for (size_t i = 0; i < sizeof(Int); ++i)
        bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return Variant(codepage::cp1252ToUtf8(bytes));
}

template <typename Int>
Int unpack(const Variant& packed, const char* wrongLength) {
    // Each character becomes one byte, so the byte count is the character count.
    const std::string bytes = codepage::utf8ToCp1252(packed.toText());
    if (bytes.size() != sizeof(Int))
        throw Failure(failures::kTypeMismatch, wrongLength, "Alg");
    std::make_unsigned_t<Int> bits = 0;
    // Going through unsigned char keeps a byte of 80 hex or more from sign-extending over the
    // higher bits.
    for (size_t i = 0; i < sizeof(Int); ++i)
        bits |= static_cast<std::make_unsigned_t<Int>>(static_cast<unsigned char>(bytes[i]))
                << (8 * i);
    return static_cast<Int>(bits);
}

}  // namespace

Variant MKI(Variant& piX) {
    return pack<int16_t>(piX.toInteger());
}

Variant MKL(Variant& plX) {
    return pack<int32_t>(plX.toLong());
}

Variant CVI(Variant& ptX) {
    return Variant(unpack<int16_t>(ptX, "Illegal function call (CVI)"));
}

Variant CVL(Variant& ptX) {
    return Variant(unpack<int32_t>(ptX, "Illegal function call (CVL)"));
}

}  // namespace quandrel::convert
