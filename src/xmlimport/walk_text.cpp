#include "xmlimport/walk_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/codepage.h"
#include "dbase/engine_failures.h"
#include "xmlimport/end_tag_finder.h"
#include "xmlimport/file_text.h"
#include "xmlimport/text_place.h"
#include "xmlimport/utf16_text.h"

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

// The unnamed file in `directory`; gone when closed.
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

// How much of `piece` ends on a whole UTF-8 sequence: a sequence begun in its last bytes belongs
// to what follows.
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

}  // namespace

WalkText::~WalkText() {
    unmap();
}

WalkText::WalkText(WalkText&& other) noexcept
    : mapped_(std::exchange(other.mapped_, nullptr)),
      mappedSize_(std::exchange(other.mappedSize_, 0)),
      text_(std::exchange(other.text_, {})),
      from_(other.from_),
      sinceRelease_(other.sinceRelease_),
      file_(other.file_),
      forgotten_(other.forgotten_) {}

WalkText& WalkText::operator=(WalkText&& other) noexcept {
    if (this != &other) {
        unmap();
        mapped_ = std::exchange(other.mapped_, nullptr);
        mappedSize_ = std::exchange(other.mappedSize_, 0);
        text_ = std::exchange(other.text_, {});
        from_ = other.from_;
        sinceRelease_ = other.sinceRelease_;
        file_ = other.file_;
        forgotten_ = other.forgotten_;
    }
    return *this;
}

void WalkText::map(int fd, std::size_t size) {
    text_ = {};
    sinceRelease_ = 0;
    forgotten_ = 0;
    if (size == 0)
        return;  // nothing to map
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        failOnSystemError(errno, FailedOn::File);
    mapped_ = static_cast<const char*>(mapped);
    mappedSize_ = size;
    text_ = std::string_view(mapped_, mappedSize_);
}

void WalkText::unmap() noexcept {
    if (mapped_)
        ::munmap(const_cast<char*>(mapped_), mappedSize_);
    mapped_ = nullptr;
    mappedSize_ = 0;
}

void WalkText::passed(std::size_t bytes) noexcept {
    if (!mapped_)
        return;
    sinceRelease_ += bytes;
    if (sinceRelease_ < kReleaseSpan)
        return;
    sinceRelease_ = 0;
    // The file's pages stay in the page cache; only this process's hold on them goes. Those
    // before the forgotten ones were let go with them, and the walk does not come back there.
    ::madvise(const_cast<char*>(mapped_) + forgotten_, mappedSize_ - forgotten_, MADV_DONTNEED);
}

void WalkText::doneBefore(const char* at) noexcept {
    // The end-tag index of a smaller text is made in a pass from its start.
    if (!mapped_ || mappedSize_ <= EndTagFinder::kLargestIndexed)
        return;
    // Wrapped round for a place before the text: beyond its end, as one after it.
    const std::size_t walked =
        reinterpret_cast<std::uintptr_t>(at) - reinterpret_cast<std::uintptr_t>(mapped_);
    // The store compares names with those of the rows it stored just before (views of the text):
    // the last kReleaseSpan bytes stay. A name remembered from further back is read again from
    // the file at its next touch, and stays mapped.
    if (walked > mappedSize_ || walked < forgotten_ + 2 * kReleaseSpan)
        return;
    static const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t done = (walked - kReleaseSpan) / pageSize * pageSize;
    // A page this process still maps stays in the page cache: let go of it first.
    ::madvise(const_cast<char*>(mapped_) + forgotten_, done - forgotten_, MADV_DONTNEED);
    if (file_ >= 0) {
        ::posix_fadvise(file_, static_cast<off_t>(forgotten_),
                        static_cast<off_t>(done - forgotten_), POSIX_FADV_DONTNEED);
    }
    forgotten_ = done;
}

// Checked a piece at a time, each ending on a whole sequence, and passed as it goes.
bool WalkText::isValidUtf8(std::string_view text) noexcept {
    while (!text.empty()) {
        std::size_t piece = std::min(text.size(), kReadPiece);
        if (piece < text.size())
            piece = wholeSequences(text.substr(0, piece));
        if (!codepage::isValidUtf8(text.substr(0, piece)))
            return false;
        passed(piece);
        text.remove_prefix(piece);
    }
    return true;
}

void WalkText::walkAsUtf8(bool bigEndian, const std::string& directory) {
    const Descriptor utf8 = unnamedFileIn(directory);
    std::size_t written = 0;
    const auto write = [&](std::string_view piece) {
        writeAll(utf8.get(), piece);
        written += piece.size();
    };
    // Only a refusal asks: the UTF-8 before the fault, counted with its pages let go as it goes.
    const auto placeOfEnd = [&] {
        WalkText before;
        before.map(utf8.get(), written);
        return placeOf(before.text_, written, &before);
    };
    writeUtf16AsUtf8(text_.substr(2), bigEndian, {write, placeOfEnd}, this);
    unmap();
    // The mapping keeps the unnamed file until it goes. Its pages are not yet written back, so
    // the page cache would not let them go: only the mapping's hold on them goes behind the walk.
    map(utf8.get(), written);
    file_ = -1;
    from_ = WalkDecoding::From::Utf8;
}

WalkText walkTextOf(int bytes, uint64_t size, const std::string& directory) {
    WalkText walkText;
    struct stat info {};
    if (::fstat(bytes, &info) != 0)
        failOnSystemError(errno, FailedOn::File);
    // A mapping beyond the end of the file would fail at its first touch.
    if (static_cast<uint64_t>(info.st_size) != size) {
        throw dbase::failures::TransactionRetry(
            "LeesXML", "het bestand is veranderd terwijl het werd gelezen");
    }
    walkText.from_ = WalkDecoding::From::Windows1252;
    if (size == 0)
        return walkText;
    walkText.map(bytes, static_cast<std::size_t>(size));
    walkText.file_ = bytes;
    const std::string_view whole = walkText.text_;
    switch (const HeadEncoding encoding = encodingOfHead(whole)) {
        case HeadEncoding::Utf16LittleEndian:
        case HeadEncoding::Utf16BigEndian:
            walkText.walkAsUtf8(encoding == HeadEncoding::Utf16BigEndian, directory);
            break;
        case HeadEncoding::Utf8Marked:
            if (walkText.isValidUtf8(whole.substr(kUtf8ByteOrderMark.size()))) {
                walkText.text_ = whole.substr(kUtf8ByteOrderMark.size());
                walkText.from_ = WalkDecoding::From::Utf8;
            }
            break;
        case HeadEncoding::Utf8Declared:
            if (walkText.isValidUtf8(whole))
                walkText.from_ = WalkDecoding::From::Utf8;
            break;
        case HeadEncoding::Windows1252:
            break;
    }
    return walkText;
}

std::unique_ptr<Descriptor> unnamedCopyOf(const SourceFile& source, const std::string& directory) {
    auto fd = std::make_unique<Descriptor>(unnamedFileIn(directory).release());
    readAgainUnchanged(source, [&](std::string_view piece) { writeAll(fd->get(), piece); });
    return fd;
}

}  // namespace quandrel::xmlimport
