// The text of a source as the store walks it, without holding the file in memory.
//
// The text is the version of the source that is stored, as its bytes came: its processed copy
// (or, for a dry run, which writes none, an unnamed copy beside where it would go), mapped
// read-only and walked in place, names and values decoded as the store takes them
// (walk_decoding.h). Which decoding, file_text.h decides: UTF-8 when marked (the mark left out
// of the text) or declared, and valid; else Windows-1252. A UTF-16 file, whose bytes cannot be
// walked as they came (a "<" byte may be half of another character), is walked as its UTF-8,
// written a piece at a time into an unnamed file beside the copy (utf16_text.h). The walk lets
// go of the pages it touched every kReleaseSpan bytes (TextPages), so that a file of any size
// takes the same memory. A copy too large for an end-tag index is walked once, forward: its
// cached pages far behind the walk leave the page cache too, every kReleaseSpan bytes, so that
// the database's files, growing meanwhile, take the memory the copy frees instead of more of
// the machine's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "xmlimport/descriptor.h"
#include "xmlimport/source_file.h"
#include "xmlimport/text_pages.h"
#include "xmlimport/walk_decoding.h"

namespace quandrel::xmlimport {

class WalkText final : public TextPages {
  public:
    static constexpr std::size_t kReleaseSpan = std::size_t{16} << 20;

    WalkText() = default;
    ~WalkText() override;
    WalkText(WalkText&& other) noexcept;
    WalkText& operator=(WalkText&& other) noexcept;

    // The bytes walked: the file's, after a UTF-8 mark; a UTF-16 file's UTF-8.
    std::string_view text() const { return text_; }
    // How names and values taken from text() become UTF-8.
    WalkDecoding::From decodesFrom() const { return from_; }
    void passed(std::size_t bytes) noexcept override;
    void doneBefore(const char* at) noexcept override;

  private:
    friend WalkText walkTextOf(int bytes, uint64_t size, const std::string& directory);

    // The `size` bytes of `fd`, mapped as the text, none of its pages let go yet.
    void map(int fd, std::size_t size);
    void unmap() noexcept;
    bool isValidUtf8(std::string_view text) noexcept;
    // The mapped UTF-16 text, after its mark, replaced by its UTF-8 in an unnamed file in
    // `directory`.
    void walkAsUtf8(bool bigEndian, const std::string& directory);

    const char* mapped_ = nullptr;  // the file's mapping, `mappedSize_` bytes
    std::size_t mappedSize_ = 0;
    std::string_view text_;
    WalkDecoding::From from_ = WalkDecoding::From::Utf8;
    std::size_t sinceRelease_ = 0;  // bytes passed since the pages were let go

    int file_ = -1;              // the file mapped, open while its text is walked
    std::size_t forgotten_ = 0;  // the bytes from the start whose pages left the page cache
};

// The text of the `size` bytes open for reading at `bytes`, which hold the version of the source
// that is stored, and which nothing writes into while they are walked: the processed copy (made
// afresh, never written again), or unnamedCopyOf; a UTF-16 file's UTF-8 goes to `directory`,
// where they lie, and is gone once the text is. Throws the Failure that refuses a damaged UTF-16
// file, the file system's failures (61 when `directory`'s disk has no room for the UTF-8), and
// dbase::failures::TransactionRetry when the file no longer holds `size` bytes. `bytes` stays
// open while the text is walked.
WalkText walkTextOf(int bytes, uint64_t size, const std::string& directory);

// For a dry run, which writes no processed copy: an unnamed file in `directory` (where the copy
// would go) with the source's bytes, read again and checked to be the version read
// (dbase::failures::TransactionRetry otherwise); gone once closed. Throws the file system's
// failures.
std::unique_ptr<Descriptor> unnamedCopyOf(const SourceFile& source, const std::string& directory);

}  // namespace quandrel::xmlimport
