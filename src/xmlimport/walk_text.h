// The text of a source as the store walks it, made without holding the file in memory.
//
// The bytes are read again from the source (checked to be the version read) and decoded as
// file_text.h decides, UTF-8 and Windows-1252 piece by piece, into an unnamed file that is
// mapped read-only and walked in place; the walk lets go of the pages it touched every
// kReleaseSpan bytes (TextPages), so that a file of any size takes the same memory. A file
// smaller than one piece (kReadPiece), a UTF-16 file, and one whose declaration does not end
// within the first piece, are decoded in memory as decodeFileText does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "xmlimport/source_file.h"
#include "xmlimport/text_pages.h"

namespace quandrel::xmlimport {

class WalkText final : public TextPages {
  public:
    static constexpr std::size_t kReleaseSpan = std::size_t{16} << 20;

    WalkText() = default;
    ~WalkText() override;
    WalkText(WalkText&& other) noexcept;
    WalkText& operator=(WalkText&& other) noexcept;

    std::string_view text() const { return mapped_ ? std::string_view(mapped_, size_) : owned_; }
    void passed(std::size_t bytes) noexcept override;

  private:
    friend WalkText makeWalkText(const SourceFile& source, const std::string& directory);

    const char* mapped_ = nullptr;  // the unnamed file's mapping, `size_` bytes
    std::size_t size_ = 0;
    std::string owned_;             // the text decoded in memory
    std::size_t sinceRelease_ = 0;  // bytes passed since the pages were let go
};

// The text of `source`, whose unnamed file is made in `directory` (where its processed copy
// goes). Throws the Failure that refuses a damaged UTF-16 file, the file system's failures, and
// dbase::failures::TransactionRetry for a source that changed since it was read.
WalkText makeWalkText(const SourceFile& source, const std::string& directory);

}  // namespace quandrel::xmlimport
