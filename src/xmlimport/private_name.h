// The private names the intake gives a file beside its own: the temporary processed copy
// (".NAME.quandrel-tmp") and a source taken away once stored (".NAME.quandrel-taken").
//
// A leading dot keeps them out of every listing of received files. A name may be as long as the
// file system allows (255 bytes), so when ".NAME" and the suffix would not fit, the name is cut
// and a hash of the whole name stands in for the rest; such a private name is exactly 255 bytes
// long and a short one never is, so the two forms cannot be confused.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quandrel::xmlimport {

inline constexpr std::string_view kTemporaryCopySuffix = ".quandrel-tmp";
inline constexpr std::string_view kTakenSourceSuffix = ".quandrel-taken";

// The path of the private name beside `path` (same directory) with `suffix`.
std::string privateNameBeside(const std::string& path, std::string_view suffix);

// The file name a private name `privateName` (a name, not a path) with `suffix` stands for;
// nullopt when it is no such name or its cut form, which no longer holds the whole name.
std::optional<std::string> nameBehind(std::string_view privateName, std::string_view suffix);

}  // namespace quandrel::xmlimport
