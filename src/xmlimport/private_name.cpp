#include "xmlimport/private_name.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstdio>
#include <filesystem>

namespace quandrel::xmlimport {
namespace {

constexpr size_t kNameMax = 255;  // bytes in one file name, on every file system in use

}  // namespace

std::string privateNameBeside(const std::string& path, std::string_view suffix) {
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    std::string privateName;
    if (1 + name.size() + suffix.size() < kNameMax) {
        privateName = "." + name + std::string(suffix);
    } else {
        char hash[20];
        std::snprintf(hash, sizeof hash, "~%016llx",
                      static_cast<unsigned long long>(XXH3_64bits(name.data(), name.size())));
        const size_t kept = kNameMax - 1 - 17 - suffix.size();
        privateName = "." + name.substr(0, kept) + hash + std::string(suffix);
    }
    return (file.parent_path() / privateName).string();
}

std::optional<std::string> nameBehind(std::string_view privateName, std::string_view suffix) {
    if (privateName.size() >= kNameMax || privateName.size() <= 1 + suffix.size() ||
        !privateName.starts_with('.') || !privateName.ends_with(suffix)) {
        return std::nullopt;
    }
    return std::string(privateName.substr(1, privateName.size() - 1 - suffix.size()));
}

}  // namespace quandrel::xmlimport
