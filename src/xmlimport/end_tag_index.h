// Where the end tags of a text are, by name: lets a walk of nested elements find each element's
// end tag without scanning its content again at every level above it.
//
// An end tag, as the element scan sees it, is "</" followed by a name and ">". At each "</" only
// one name can follow (the text up to the next ">", since a name never holds one), so the index
// keeps, for every name, the ordered offsets of the "</" that it follows, overlapping ones
// included. Looking a name up answers exactly what a scan from the same place would find.
//
// Built in one pass over the text; the text must outlive the index and stay unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quandrel::xmlimport {

class EndTagIndex {
  public:
    explicit EndTagIndex(std::string_view text);

    // True when `part` lies within the indexed text, so that find may answer for it.
    bool covers(std::string_view part) const noexcept;

    // The offset within `part` of the first "</" `name` ">" that starts at or after `from` and
    // ends within `part`; npos when there is none. `part` must be covered.
    std::size_t find(std::string_view part, std::string_view name, std::size_t from) const;

  private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>{}(name);
        }
    };
    // Offsets fit 32 bits: a text that does not is walked by scanning (see covers).
    using Offsets = std::vector<uint32_t>;

    std::string_view text_;
    bool usable_ = false;
    std::unordered_map<std::string_view, Offsets, NameHash, std::equal_to<>> offsets_;
};

}  // namespace quandrel::xmlimport
