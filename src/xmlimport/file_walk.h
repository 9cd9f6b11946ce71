// The store's walk of one file's text: what it learns on its way, so that it searches for
// nothing twice. Where the file's end tags are (EndTagFinder), and which tables and fields
// certainly exist because a row of this file was stored with them.
//
// What it knows holds for the file's transaction only: nothing else changes the schema while
// the file holds it, and a file that fails is rolled back and its walk let go with it.
// Names are the spellings of the text; another spelling of a known name is simply not known.
#pragma once

#include <functional>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "xmlimport/cls_value.h"
#include "xmlimport/end_tag_finder.h"

namespace quandrel::xmlimport {

class FileWalk {
  public:
    // `text` is the file's text, which holds every name the walk is told of.
    explicit FileWalk(std::string_view text) : endTags_(text) {}

    EndTagFinder& endTags() { return endTags_; }

    // True when a row of the table was stored.
    bool knowsTable(std::string_view table) const { return tables_.contains(table); }
    // True when a row of the table was stored with a value in the field.
    bool knowsField(std::string_view table, std::string_view field) const {
        return fields_.contains({table, field});
    }
    // Tells of a row stored in the table, with these children among its own.
    void stored(std::string_view table, const std::vector<clsValue>& children);

  private:
    using Field = std::pair<std::string_view, std::string_view>;  // table, field
    struct FieldHash {
        std::size_t operator()(const Field& field) const noexcept {
            const std::hash<std::string_view> hash;
            return hash(field.first) * 31 + hash(field.second);
        }
    };

    EndTagFinder endTags_;
    std::unordered_set<std::string_view> tables_;
    std::unordered_set<Field, FieldHash> fields_;
};

}  // namespace quandrel::xmlimport
