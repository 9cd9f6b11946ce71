/*
 * Decodes UTF-16 in pieces cut so that no surrogate pair is split, and hands each piece's UTF-8 to
 * the caller's writer before it tells the pages. Damage ends the work with a thrown failure.
 */
#include "xmlimport/utf16_text.h"

#include <algorithm>
#include <optional>
#include <string>

#include "common/codepage.h"
#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::xmlimport {
namespace {

constexpr std::size_t kMarkSize = 2;
constexpr std::string_view kRefused =
    "Het bestand begint met de bytevolgordemarkering (BOM) van UTF-16, maar ";
constexpr std::string_view kSaveAgain =
    ". Sla het opnieuw op als UTF-16 of UTF-8 en bied het "
    "opnieuw aan";

[[noreturn]] void refuse(const std::string& fault, const std::optional<TextPlace>& place) {
    Failure failure(failures::kInvalidProcedureCall,
                    std::string(kRefused) + fault + std::string(kSaveAgain), "LeesXML");
    if (place) {
        failure.record().line = place->line;
        failure.record().column = place->column;
    }
    throw failure;
}

bool endsOnHighSurrogate(std::string_view units, bool bigEndian) {
    // The high byte of the last unit is the last byte in little-endian order and the one before it
    // in big-endian order. The piece must hold at least one whole unit.
    const auto high = static_cast<unsigned char>(units[units.size() - (bigEndian ? 2 : 1)]);
    return high >= 0xD8 && high <= 0xDB;
}

}  // namespace

void writeUtf16AsUtf8(std::string_view units, bool bigEndian, const Utf8Out& out,
                      TextPages* pages) {
    if (units.size() % 2 != 0)
        refuse("heeft een oneven aantal bytes: het is afgebroken of beschadigd", std::nullopt);
    std::size_t done = 0;  // bytes of UTF-16 before the piece
    while (!units.empty()) {
        std::string_view piece = units.substr(0, kUtf16Piece);
        // A pair begun in the piece's last unit ends in the next piece.
        if (piece.size() < units.size() && endsOnHighSurrogate(piece, bigEndian))
            piece.remove_suffix(2);
        std::size_t invalidAt = 0;
        const std::optional<std::string> text = codepage::utf16ToUtf8(piece, bigEndian, &invalidAt);
        if (!text) {
            // Where the half stands as an editor shows it: the text before it is whole.
            out.write(*codepage::utf16ToUtf8(piece.substr(0, invalidAt), bigEndian));
            // The place counts from the start of the file: a fault at 4 in the first piece is byte
            // 6, after the two bytes of the mark. placeOfEnd is right only because the text before
            // the fault was written just above.
            refuse("bevat op byte " + std::to_string(kMarkSize + done + invalidAt) +
                       " (de eerste byte is 0) een halve surrogaat zonder zijn andere helft: het "
                       "is beschadigd",
                   out.placeOfEnd());
        }
        out.write(*text);
        if (pages)
            pages->passed(piece.size());
        done += piece.size();
        units.remove_prefix(piece.size());
    }
}

}  // namespace quandrel::xmlimport
