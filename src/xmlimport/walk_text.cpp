#include "xmlimport/walk_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/codepage.h"
#include "xmlimport/descriptor.h"
#include "xmlimport/file_text.h"
#include "xmlimport/intake_journal.h"

namespace quandrel::xmlimport {
namespace {

using fileutil::FailedOn;

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failOnSystemError(errno, FailedOn::File);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// Whether the head of a file larger than it holds all that declaresUtf8 looks at: a declaration
// that ends in it, or none at all.
bool headDecides(std::string_view head) {
    const std::size_t start = head.find_first_not_of(" \t\r\n");
    return start == std::string_view::npos || !head.substr(start).starts_with("<?xml") ||
           head.find("?>", start) != std::string_view::npos;
}

// The unnamed file the text is written to, in `directory`; gone when closed.
Descriptor unnamedFileIn(const std::string& directory) {
    const std::string where = directory.empty() ? "." : directory;
    Descriptor fd(::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.get() >= 0)
        return Descriptor(fd.release());
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        failOnSystemError(errno, errno == ENOENT ? FailedOn::Directory : FailedOn::File);
    // A file system without unnamed files: a private name, removed at once.
    std::string name = where + "/.quandrel-text-XXXXXX";
    Descriptor named(::mkostemp(name.data(), O_CLOEXEC));
    if (named.get() < 0)
        failOnSystemError(errno, FailedOn::File);
    ::unlink(name.c_str());
    return Descriptor(named.release());
}

// How much of `piece` ends on a whole UTF-8 sequence: a sequence begun in its last bytes waits
// for the next piece.
std::size_t wholeSequences(std::string_view piece) {
    const std::size_t size = piece.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(piece[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation byte: its lead is further back
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// Writes the source's bytes, from `skip` on, to `fd` as they are; false at the first that is no
// valid UTF-8 (what was written is then to be written again).
bool writeUtf8(const SourceFile& source, std::size_t skip, int fd) {
    bool valid = true;
    std::string pending;  // a sequence begun at the end of the piece before
    readAgainUnchanged(source, [&](std::string_view piece) {
        if (!valid)
            return;
        const std::size_t skipped = std::min(skip, piece.size());
        skip -= skipped;
        piece.remove_prefix(skipped);
        std::string joined;
        if (!pending.empty()) {
            joined = std::move(pending) + std::string(piece);
            pending.clear();
            piece = joined;
        }
        const std::size_t whole = wholeSequences(piece);
        if (!codepage::isValidUtf8(piece.substr(0, whole))) {
            valid = false;
            return;
        }
        writeAll(fd, piece.substr(0, whole));
        pending.assign(piece.substr(whole));
    });
    return valid && pending.empty();
}

void writeWindows1252(const SourceFile& source, int fd) {
    std::string text;
    readAgainUnchanged(source, [&](std::string_view piece) {
        text.assign(piece);
        codepage::cp1252ToUtf8InPlace(text);
        writeAll(fd, text);
    });
}

}  // namespace

WalkText::~WalkText() {
    if (mapped_)
        ::munmap(const_cast<char*>(mapped_), size_);
}

WalkText::WalkText(WalkText&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      owned_(std::move(other.owned_)),
      sinceRelease_(other.sinceRelease_) {}

WalkText& WalkText::operator=(WalkText&& other) noexcept {
    if (this != &other) {
        if (mapped_)
            ::munmap(const_cast<char*>(mapped_), size_);
        mapped_ = std::exchange(other.mapped_, nullptr);
        size_ = std::exchange(other.size_, 0);
        owned_ = std::move(other.owned_);
        sinceRelease_ = other.sinceRelease_;
    }
    return *this;
}

void WalkText::passed(std::size_t bytes) noexcept {
    if (!mapped_)
        return;
    sinceRelease_ += bytes;
    if (sinceRelease_ < kReleaseSpan)
        return;
    sinceRelease_ = 0;
    // The file's pages stay in the page cache; only this process's hold on them goes.
    ::madvise(const_cast<char*>(mapped_), size_, MADV_DONTNEED);
}

WalkText makeWalkText(const SourceFile& source, const std::string& directory) {
    WalkText walkText;
    std::string head = readHead(source);
    if (head.size() < kReadPiece) {
        // The whole file, small enough to be decoded in memory.
        checkAsRead(source, head.size(), xxh3of(head));
        walkText.owned_ = decodeFileText(std::move(head));
        return walkText;
    }
    const HeadEncoding encoding = encodingOfHead(head);
    if (encoding == HeadEncoding::Utf16LittleEndian || encoding == HeadEncoding::Utf16BigEndian ||
        !headDecides(head)) {
        std::string bytes;
        readAgainUnchanged(source, [&](std::string_view piece) { bytes.append(piece); });
        walkText.owned_ = decodeFileText(std::move(bytes));
        return walkText;
    }
    Descriptor fd = unnamedFileIn(directory);
    const bool utf8 = (encoding == HeadEncoding::Utf8Marked &&
                       writeUtf8(source, kUtf8ByteOrderMark.size(), fd.get())) ||
                      (encoding == HeadEncoding::Utf8Declared && writeUtf8(source, 0, fd.get()));
    if (!utf8) {
        if (::ftruncate(fd.get(), 0) != 0 || ::lseek(fd.get(), 0, SEEK_SET) != 0)
            failOnSystemError(errno, FailedOn::File);
        writeWindows1252(source, fd.get());
    }
    const off_t size = ::lseek(fd.get(), 0, SEEK_CUR);
    if (size < 0)
        failOnSystemError(errno, FailedOn::File);
    if (size == 0)
        return walkText;
    void* mapped =
        ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd.get(), 0);
    if (mapped == MAP_FAILED)
        failOnSystemError(errno, FailedOn::File);
    walkText.mapped_ = static_cast<const char*>(mapped);
    walkText.size_ = static_cast<std::size_t>(size);
    return walkText;
}

}  // namespace quandrel::xmlimport
