// clsValue: one child of a record element, its name, its content as cut out of the text
// (nullopt for a self-closing child) and its whole text, and which of the three it is. Views
// into the file text and the walk's names, which outlive the store.
#pragma once

#include <optional>
#include <string_view>

namespace quandrel::xmlimport {

// Content that holds "</" is a nested element; other content is a leaf; no content (a
// self-closing child) is neither.
inline bool isNested(const std::optional<std::string_view>& content) {
    return content && content->find("</") != std::string_view::npos;
}
inline bool isLeaf(const std::optional<std::string_view>& content) {
    return content && content->find("</") == std::string_view::npos;
}

struct clsValue {
    std::string_view Name;                  // as the database spells it (walk_decoding.h)
    std::optional<std::string_view> Value;  // the content as the text holds it
    std::string_view Text;                  // the whole child as cut out of the text
    bool leaf = false;                      // text: a field of its element's row
    bool nested = false;                    // elements of its own: rows of its own table

    // The child, classified once.
    static clsValue of(std::string_view name, std::optional<std::string_view> content,
                       std::string_view text) {
        const bool nested = isNested(content);
        return {name, content, text, content && !nested, nested};
    }
};

}  // namespace quandrel::xmlimport
