// clsValue: one child of a record element, its name and its content as cut out of the text
// (nullopt for a self-closing child), and which of the three it is. Views into the file text,
// which outlives the store.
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
    std::string_view Name;
    std::optional<std::string_view> Value;
    bool leaf = false;    // text: a field of its element's row
    bool nested = false;  // elements of its own: rows of its own table

    // The child, classified once.
    static clsValue of(std::string_view name, std::optional<std::string_view> content) {
        const bool nested = isNested(content);
        return {name, content, content && !nested, nested};
    }
};

// The whole text of a nested child, start tag to end tag: "<" Name ">" Value "</" Name ">".
// Both views point into the same text, so the element is the run between them.
inline std::string_view wholeElementText(const clsValue& nested) {
    const char* begin = nested.Name.data() - 1;
    const char* end = nested.Value->data() + nested.Value->size() + 3 + nested.Name.size();
    return {begin, static_cast<size_t>(end - begin)};
}

}  // namespace quandrel::xmlimport
