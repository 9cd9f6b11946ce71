// The entries of a watched directory under a name the service takes that are no regular file: a
// directory, a named pipe, a device, a socket, a symbolic link. `run` refuses such an entry with
// a box; a service tells of each once, as one event, until its name holds another entry (of
// another kind, or another inode). A name a listing no longer finds is forgotten, so an entry
// that comes back is told of again.
#pragma once

#include <sys/types.h>

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quandrel::apps {

class PassedOver {
  public:
    explicit PassedOver(std::string directory);

    // Looks at each name a listing found: the entries not told of before, each with why it is
    // passed over.
    std::vector<std::pair<std::string, std::string>> news(const std::vector<std::string>& names);

  private:
    struct Entry {
        mode_t kind = 0;
        ino_t inode = 0;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::string directory_;
    std::unordered_map<std::string, Entry> told_;
};

}  // namespace quandrel::apps
