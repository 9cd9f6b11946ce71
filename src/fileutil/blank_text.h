// Blank texts: only spaces count as blanks, so a tab or line break makes a text not blank.
#pragma once

#include <string_view>

namespace quandrel::fileutil {

// True when the text is empty or holds spaces only.
inline bool isBlank(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace quandrel::fileutil
