/*
 * Makes and removes directories, moves whole files in and out of memory, and asks the kernel which
 * pages of a file are cached. The two classes act in their constructors and undo it in their
 * destructors. Those pass an error_code and drop the error, since a destructor must not throw,
 * while the constructors and the read and write helpers throw when a step fails.
 */
#include "support/files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quandrel::testing {

ScratchDir::ScratchDir() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string;
    // afterwards it holds the real path.
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quandrel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a scratch directory");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // A test may have taken its own rights to the directory away. Without them remove_all could
    // not list or empty it.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
}

WorkingDirectory::WorkingDirectory(const std::filesystem::path& directory)
    : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(directory);
}

WorkingDirectory::~WorkingDirectory() {
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
}

void writeFile(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<bool> cachedPagesOf(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + file.string());
    const auto size = static_cast<std::size_t>(std::filesystem::file_size(file));
    // mmap refuses a length of zero, so an empty file is not mapped and gives an empty result. The
    // mapping outlives the descriptor, which can be closed at once.
    void* const mapped = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("cannot map " + file.string());
    const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // One byte per page, rounded up: with pages of 4096 bytes, a file of 5000 bytes needs (5000 +
    // 4095) / 4096 = 2.
    std::vector<unsigned char> resident((size + pageSize - 1) / pageSize);
    const bool seen = size == 0 || ::mincore(mapped, size, resident.data()) == 0;
    if (mapped)
        ::munmap(mapped, size);
    if (!seen)
        throw std::runtime_error("cannot see the pages of " + file.string());
    std::vector<bool> cached;
    // mincore defines only the lowest bit of each byte; the others must be masked out.
    for (const unsigned char page : resident)
        cached.push_back((page & 1) != 0);
    return cached;
}

bool inMemoryFileSystem(const std::filesystem::path& directory) {
    struct statfs system {};
    // A directory that cannot be examined counts as not in memory.
    return ::statfs(directory.c_str(), &system) == 0 && system.f_type == TMPFS_MAGIC;
}

// U+00E9 becomes the bytes 00 E9 in big-endian order and E9 00 in little-endian. A character
// outside the basic plane is already two units and is written as such.
std::string utf16File(std::u16string_view text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

}  // namespace quandrel::testing
