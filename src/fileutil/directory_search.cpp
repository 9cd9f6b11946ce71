/*
 * Turns a pattern into a sorted list of bare names and hands that list out step by step.
 * findEntries cuts the pattern at its last slash, then either lists the directory or looks up a
 * single entry, and both ways end in the same mask test. DirectorySearch keeps the result as a
 * snapshot: a file that appears or goes after first does not change what next answers. The shared
 * search is one object per thread, so a new first drops the names another caller was still
 * stepping through.
 */
#include "fileutil/directory_search.h"

#include <limits.h>

#include <algorithm>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "fileutil/name_pattern.h"
#include "fileutil/system_failure.h"

namespace quandrel::fileutil {
namespace fs = std::filesystem;
namespace {

bool isHidden(std::string_view name) {
    return name.starts_with('.') && name != "." && name != "..";
}

// An entry counts when it has no attribute bit that the mask lacks. A directory ".git" has 2 + 16
// = 18: mask 16 leaves bit 2 over, so it is out, while mask 18 leaves 0. A plain file has 0 and
// passes with any mask.
bool counts(std::string_view name, bool isDirectory, int32_t mask) {
    int32_t attributes = attribute::kNormal;
    if (isDirectory)
        attributes |= attribute::kDirectory;
    if (isHidden(name))
        attributes |= attribute::kHidden;
    return (attributes & ~mask) == 0;
}

// Links count as what they point to; a link whose target is gone is an ordinary file.
bool isDirectory(const fs::path& path) {
    std::error_code ignored;
    return fs::is_directory(path, ignored);
}

bool isDirectory(const fs::directory_entry& entry) {
    std::error_code ignored;
    return entry.is_directory(ignored);
}

std::vector<std::string> listMatching(const fs::path& directory, std::string_view namePattern,
                                      int32_t mask) {
    std::vector<std::string> names;
    // The directory iterator skips these two, so they are added by hand.
    for (const char* own : {".", ".."}) {
        if (matchesPattern(own, namePattern) && counts(own, true, mask))
            names.emplace_back(own);
    }
    std::error_code error;
    fs::directory_iterator it(directory, error);
    // The error-code form of increment keeps a read failure from being thrown as a filesystem
    // exception; the loop stops and the failure is raised below.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::string name = it->path().filename().string();
        if (matchesPattern(name, namePattern) && counts(name, isDirectory(*it), mask))
            names.push_back(std::move(name));
    }
    if (error)
        raiseSystemFailure(error, FailedOn::Directory);
    return names;
}

std::vector<std::string> findOne(const fs::path& path, const std::string& name, int32_t mask) {
    std::error_code error;
    // The link itself is looked at, so a link without a target is still found.
    const fs::file_status status = fs::symlink_status(path, error);
    // Tested before the error, because a missing entry can set that too and must answer no names
    // instead of a failure.
    if (status.type() == fs::file_type::not_found)
        return {};
    if (error)
        raiseSystemFailure(error, FailedOn::File);
    if (!counts(name, isDirectory(path), mask))
        return {};
    return {name};
}

}  // namespace

Entries findEntries(std::string_view pattern, int32_t mask) {
    if (pattern.find('\0') != std::string_view::npos)
        raise(failures::kBadFileName);
    if (pattern.empty())
        return {};
    const std::size_t slash = pattern.rfind('/');
    // The slash stays with the directory: "/x*" gives "/" and "x*". Without it the root would
    // become an empty part, which stands for the current directory.
    const std::string_view directoryPart =
        slash == std::string_view::npos ? std::string_view{} : pattern.substr(0, slash + 1);
    const std::string_view last = pattern.substr(directoryPart.size());
    Entries entries{directoryPart.empty() ? fs::path(".") : fs::path(directoryPart), {}};

    if (last.empty()) {
        entries.names = listMatching(entries.directory, "*", mask);
    } else if (hasWildcards(last)) {
        // The system never sees this component; refuse it as it would refuse the name.
        if (last.size() > NAME_MAX)
            raise(failures::kBadFileName);
        entries.names = listMatching(entries.directory, last, mask);
    } else {
        entries.names = findOne(fs::path(pattern), std::string(last), mask);
    }
    std::sort(entries.names.begin(), entries.names.end(),
              [](const std::string& a, const std::string& b) { return listsBefore(a, b); });
    return entries;
}

std::string DirectorySearch::first(std::string_view pattern, int32_t mask) {
    pattern_ = pattern;
    mask_ = mask;
    // Emptied before the search, so that after a throw next answers "" and not names of the
    // previous pattern.
    names_.clear();
    position_ = 0;
    names_ = findEntries(pattern, mask).names;
    return next();
}

std::string DirectorySearch::next() {
    if (position_ >= names_.size())
        return {};
    return names_[position_++];
}

DirectorySearch& directorySearch() {
    thread_local DirectorySearch search;
    return search;
}

void resetDirectorySearch() {
    directorySearch() = DirectorySearch();
}

}  // namespace quandrel::fileutil
