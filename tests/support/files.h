// Real files and directories for tests: a scratch directory removed at the end, a working
// directory for a while, and helpers to write and read whole files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quandrel::testing {

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// The test's working directory (and so that of the programs it starts) is `directory` while
// this lives: what a program makes there by mistake is the test's to see and to remove.
class WorkingDirectory {
  public:
    explicit WorkingDirectory(const std::filesystem::path& directory);
    ~WorkingDirectory();
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

  private:
    std::filesystem::path previous_;
};

void writeFile(const std::filesystem::path& file, std::string_view bytes);
std::string readFile(const std::filesystem::path& file);

// Which of the file's pages are in the page cache (mincore through a mapping of its own).
std::vector<bool> cachedPagesOf(const std::filesystem::path& file);
// True when `directory` is on a file system held in memory, whose page cache is the file.
bool inMemoryFileSystem(const std::filesystem::path& directory);

// The bytes of a UTF-16 file holding `text`: its byte-order mark and its units, in the byte
// order asked.
std::string utf16File(std::u16string_view text, bool bigEndian);

}  // namespace quandrel::testing
