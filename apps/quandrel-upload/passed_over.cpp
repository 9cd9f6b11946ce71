/*
 * Reports the entries of a directory that are no regular file, each once for as long as its name
 * holds the same entry. news looks up the kind and inode of each listed name, compares them with
 * what told_ remembers and returns the new ones with a Dutch reason.
 */
#include "passed_over.h"

#include <sys/stat.h>

#include <optional>
#include <unordered_set>

namespace quandrel::apps {
namespace {

// Why an entry of this kind is not taken; nullopt for a regular file.
std::optional<std::string> reasonFor(mode_t kind) {
    switch (kind) {
        case S_IFREG:
            return std::nullopt;
        case S_IFDIR:
            return "Een map, geen bestand: wordt niet verwerkt";
        case S_IFIFO:
            return "Een benoemde pijp (FIFO), geen gewoon bestand: wordt niet verwerkt";
        case S_IFCHR:
        case S_IFBLK:
            return "Een apparaatbestand, geen gewoon bestand: wordt niet verwerkt";
        case S_IFLNK:
            return "Een symbolische koppeling: wordt niet verwerkt, lever het bestand zelf aan";
        default:
            return "Geen gewoon bestand: wordt niet verwerkt";
    }
}

}  // namespace

PassedOver::PassedOver(std::string directory) : directory_(std::move(directory)) {}

std::vector<std::pair<std::string, std::string>> PassedOver::news(
    const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::string>> found;
    std::unordered_set<std::string> others;
    for (const std::string& name : names) {
        struct stat info {};
        // lstat looks at a link itself, where stat would show its target and let a link to a
        // regular file pass. A name that has vanished since the listing is skipped.
        if (::lstat((directory_ + "/" + name).c_str(), &info) != 0)
            continue;
        const Entry entry{static_cast<mode_t>(info.st_mode & S_IFMT), info.st_ino};
        const std::optional<std::string> reason = reasonFor(entry.kind);
        if (!reason)
            continue;
        others.insert(name);
        // A new name is inserted and reported. A known one is reported again only if it changed: a
        // directory replaced by a pipe differs in kind, a directory made anew usually in inode.
        const auto [at, isNew] = told_.try_emplace(name, entry);
        if (!isNew && at->second == entry)
            continue;
        at->second = entry;
        found.emplace_back(name, *reason);
    }
    // Names that are gone, or hold a regular file now, were not put in others and are forgotten
    // here, which also keeps told_ from growing without end.
    std::erase_if(told_, [&](const auto& item) { return !others.contains(item.first); });
    return found;
}

}  // namespace quandrel::apps
