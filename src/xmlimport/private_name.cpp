#include "xmlimport/private_name.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <filesystem>

namespace quandrel::xmlimport {
namespace {

constexpr size_t kNameMax = 255;  // bytes in one file name, on every file system in use

// The private form of the file name `name`.
std::string privateNameOf(const std::string& name, std::string_view suffix) {
    if (1 + name.size() + suffix.size() < kNameMax)
        return "." + name + std::string(suffix);
    char hash[20];
    std::snprintf(hash, sizeof hash, "~%016llx",
                  static_cast<unsigned long long>(XXH3_64bits(name.data(), name.size())));
    const size_t kept = kNameMax - 1 - 17 - suffix.size();
    return "." + name.substr(0, kept) + hash + std::string(suffix);
}

}  // namespace

std::string privateNameBeside(const std::string& path, std::string_view suffix) {
    // Made twice for every file: found in the text, unless a doubled separator would spell the
    // directory otherwise than its parts do.
    if (path.find("//") != std::string::npos) {
        const std::filesystem::path file(path);
        return (file.parent_path() / privateNameOf(file.filename().string(), suffix)).string();
    }
    const size_t nameAt = path.rfind('/') + 1;  // 0 without a directory
    return path.substr(0, nameAt) + privateNameOf(path.substr(nameAt), suffix);
}

std::optional<std::string> nameBehind(std::string_view privateName, std::string_view suffix) {
    if (privateName.size() >= kNameMax || privateName.size() <= 1 + suffix.size() ||
        !privateName.starts_with('.') || !privateName.ends_with(suffix)) {
        return std::nullopt;
    }
    return std::string(privateName.substr(1, privateName.size() - 1 - suffix.size()));
}

}  // namespace quandrel::xmlimport
