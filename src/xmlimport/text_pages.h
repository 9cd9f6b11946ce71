// The pages of a text that work on it may let go as it goes: told how many bytes the work has
// passed over, a text mapped from a file lets go of the pages it holds in memory every so often.
// Letting go never changes the text: a page touched again is read again from the file. Told
// where the work will not come back to, a text may also let the file's cached pages before it go.
#pragma once

#include <cstddef>

namespace quandrel::xmlimport {

class TextPages {
  public:
    virtual ~TextPages() = default;
    // `bytes` more of the text were read (scanned, cut, copied).
    virtual void passed(std::size_t bytes) noexcept = 0;
    // The work is done with the text before `at` (a place in it) and goes only forward from here.
    virtual void doneBefore(const char* /*at*/) noexcept {}
};

}  // namespace quandrel::xmlimport
