#include "xmlimport/end_tag_index.h"

#include <algorithm>
#include <functional>
#include <limits>

namespace quandrel::xmlimport {
namespace {

constexpr auto npos = std::string_view::npos;

}  // namespace

EndTagIndex::EndTagIndex(std::string_view text)
    : text_(text), usable_(text.size() <= std::numeric_limits<uint32_t>::max()) {
    if (!usable_)
        return;
    // The ">" that ends the names of all "</" before it: found once, not once per "</".
    std::size_t close = 0;
    for (std::size_t at = text.find("</"); at != npos; at = text.find("</", at + 1)) {
        if (close < at + 2) {
            close = text.find('>', at + 2);
            if (close == npos)
                break;  // no name of an end tag ends from here on
        }
        offsets_[text.substr(at + 2, close - at - 2)].push_back(static_cast<uint32_t>(at));
    }
}

bool EndTagIndex::covers(std::string_view part) const noexcept {
    const std::less_equal<const char*> notAfter;
    return usable_ && notAfter(text_.data(), part.data()) &&
           notAfter(part.data() + part.size(), text_.data() + text_.size());
}

std::size_t EndTagIndex::find(std::string_view part, std::string_view name,
                              std::size_t from) const {
    const auto found = offsets_.find(name);
    if (found == offsets_.end() || from > part.size())
        return npos;
    const std::size_t base = static_cast<std::size_t>(part.data() - text_.data());
    const Offsets& offsets = found->second;
    const auto first = std::lower_bound(offsets.begin(), offsets.end(), base + from);
    // Later ones end later still: the first is the only one that can end within the part.
    if (first == offsets.end() || *first + name.size() + 3 > base + part.size())
        return npos;
    return *first - base;
}

}  // namespace quandrel::xmlimport
