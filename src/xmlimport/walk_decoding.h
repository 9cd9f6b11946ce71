// How the names and values the store takes from a file's text become the database's text
// (UTF-8). A text is walked as its bytes came, so that nothing holds a decoded copy of it: a
// UTF-8 text needs nothing, and a Windows-1252 text is decoded one name or value at a time, as
// the store takes it. Walking the bytes finds the same elements as walking their decoded text:
// every byte stands for one character of its own, and the bytes the walk looks for ("<", ">",
// "/") are ASCII, which decoding leaves as they are.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quandrel::xmlimport {

class WalkDecoding {
  public:
    enum class From { Utf8, Windows1252 };

    explicit WalkDecoding(From from = From::Utf8) : from_(from) {}
    WalkDecoding(const WalkDecoding&) = delete;
    WalkDecoding& operator=(const WalkDecoding&) = delete;

    From from() const { return from_; }

    // A value as UTF-8: `raw` itself when it needs no decoding, else its decoded form, which
    // holds until the next call.
    std::string_view value(std::string_view raw);
    // A name as UTF-8: `raw` itself when it needs no decoding, else its decoded form, which holds
    // as long as this does (names are few, and the walk keeps views of them as keys).
    std::string_view name(std::string_view raw);

  private:
    struct ViewHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>()(name);
        }
    };

    From from_;
    std::string value_;
    // Decoded names by their bytes; the nodes, and so the decoded strings, never move.
    std::unordered_map<std::string, std::string, ViewHash, std::equal_to<>> names_;
};

}  // namespace quandrel::xmlimport
