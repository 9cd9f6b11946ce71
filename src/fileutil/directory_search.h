// The directory search: a pattern and an attribute mask select entries of one directory, whose
// bare names are then handed out one by one.
//
// A pattern is a path; `/` separates its components and a relative path starts from the current
// directory. Its last component may hold the wildcards `*` and `?` (name_pattern.h); then every
// entry of the directory it names that matches, "." and ".." included, is a candidate. A pattern
// that ends in "/" selects every entry inside that directory. A last component without wildcards
// selects that one entry, exactly as written. The empty pattern selects nothing.
//
// The mask, with the attribute bits hosts pass (attribute::), says which candidates count.
// Ordinary files always do: everything that is not a directory (read-only files and links to files
// included). Dot files are the hidden files; "." and ".." are directories, not hidden.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel::fileutil {

namespace attribute {
inline constexpr int32_t kNormal = 0;
inline constexpr int32_t kHidden = 2;  // adds dot files
// The system and volume-label bits have no POSIX counterpart: no entry is a system file and
// there is no volume label, so these two bits add nothing.
inline constexpr int32_t kSystem = 4;
inline constexpr int32_t kVolume = 8;
inline constexpr int32_t kDirectory = 16;  // adds directories
}  // namespace attribute

struct Entries {
    std::filesystem::path directory;  // where the names live
    std::vector<std::string> names;   // sorted without regard to case (listsBefore)
};

// The entries that `pattern` and `mask` select. A pattern that selects nothing answers no names.
// Throws Failure 52 for a name the system cannot take (a NUL byte, too long), 76 when the
// directory to list is missing or not a directory, 75 when it may not be read.
Entries findEntries(std::string_view pattern, int32_t mask);

// One running search: its pattern, its mask, the names found and the position reached.
class DirectorySearch {
  public:
    // Starts a new search and answers its first name, or "" when nothing matches. Throws as
    // findEntries; the search then holds nothing.
    std::string first(std::string_view pattern, int32_t mask);
    // The next name of the running search; "" once the names are used up, or before any search.
    std::string next();

    const std::string& pattern() const { return pattern_; }
    int32_t mask() const { return mask_; }

  private:
    std::string pattern_;
    int32_t mask_ = attribute::kNormal;
    std::vector<std::string> names_;
    std::size_t position_ = 0;
};

// The shared search of this thread (the component runs on one thread, so it is the process's
// one search): every caller that names a pattern replaces it.
DirectorySearch& directorySearch();
// Forgets the shared search (tests).
void resetDirectorySearch();

}  // namespace quandrel::fileutil
