/*
 * Hands UTF-8 and plain ASCII back as views of the caller's own bytes, and converts only other
 * Windows-1252 text: values into one reused buffer, names once each into a lasting table.
 */
#include "xmlimport/walk_decoding.h"

#include "common/codepage.h"

namespace quandrel::xmlimport {

std::string_view WalkDecoding::value(std::string_view raw) {
    if (from_ == From::Utf8 || codepage::isAscii(raw))
        return raw;
    value_.assign(raw);
    codepage::cp1252ToUtf8InPlace(value_);
    return value_;
}

std::string_view WalkDecoding::name(std::string_view raw) {
    if (from_ == From::Utf8 || codepage::isAscii(raw))
        return raw;
    auto known = names_.find(raw);
    if (known == names_.end())
        known = names_.emplace(std::string(raw), codepage::cp1252ToUtf8(raw)).first;
    return known->second;
}

}  // namespace quandrel::xmlimport
