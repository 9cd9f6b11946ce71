// clsValue: one child of a record element, its name and its content as cut out of the text
// (nullopt for a self-closing child). Views into the file text, which outlives the store.
#pragma once

#include <optional>
#include <string_view>

namespace quandrel::xmlimport {

struct clsValue {
    std::string_view Name;
    std::optional<std::string_view> Value;
};

// Content that holds "</" is a nested element; other content is a leaf; no content (a
// self-closing child) is neither.
inline bool isNested(const std::optional<std::string_view>& content) {
    return content && content->find("</") != std::string_view::npos;
}
// The whole text of a nested child, start tag to end tag: "<" Name ">" Value "</" Name ">".
// Both views point into the same text, so the element is the run between them.
inline std::string_view wholeElementText(const clsValue& nested) {
    const char* begin = nested.Name.data() - 1;
    const char* end = nested.Value->data() + nested.Value->size() + 3 + nested.Name.size();
    return {begin, static_cast<size_t>(end - begin)};
}
inline bool isLeaf(const std::optional<std::string_view>& content) {
    return content && content->find("</") == std::string_view::npos;
}

}  // namespace quandrel::xmlimport
