// The store's walk of one file's text: what it learns on its way, so that it searches for
// nothing twice. Where the file's end tags are (EndTagFinder); which tables and fields
// certainly exist because a row of this file was stored with them, and which relations it made
// or found; and, per table, the writer of its rows with the positions of its fields, opened at
// the table's first row in the file.
//
// What it knows holds for the file's transaction only: nothing else changes the schema while
// the file holds it, and a file that fails is rolled back and its walk let go with it.
// Names are the spellings of the text; another spelling of a known name is simply not known.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dbase/engine.h"
#include "dbase_logged/lost_database.h"
#include "dbase_logged/recordset_slots.h"
#include "xmlimport/cls_value.h"
#include "xmlimport/end_tag_finder.h"
#include "xmlimport/stored_file_record.h"
#include "xmlimport/text_pages.h"
#include "xmlimport/walk_decoding.h"

namespace quandrel::xmlimport {

// The rows of one table that a file writes, through one writer.
struct TableRows {
    std::unique_ptr<dbase::RowWriter> writer;
    int64_t written = 0;

    // The key fields every element table has.
    enum class Key { IdOwner, ElemType, ElemTypeOwner };
    int32_t keyPosition(Key key);
    // The position of the `index`th leaf of a row: rows of a table mostly hold the same leaves in
    // the same order, so the previous row's leaf at that place is tried first.
    int32_t leafPosition(std::size_t index, std::string_view field);
    // True when a row written before had the leaf `field` as its `index`th: then the table has
    // the field, found without a hash of its name.
    bool wroteLeafAt(std::size_t index, std::string_view field) const {
        return index < previousRow_.size() && previousRow_[index].first == field;
    }

  private:
    friend class FileWalk;
    bool proven_ = false;  // a row of the file was stored in the table, with its checks
    std::array<std::optional<int32_t>, 3> keys_;
    // Positions of the leaves written so far, by the text's spelling: asked of the writer once.
    std::unordered_map<std::string_view, int32_t> leaves_;
    std::vector<std::pair<std::string_view, int32_t>> previousRow_;
};

class FileWalk {
  public:
    // `text` is the file's text; `pages` (when given) are told how far the walk and its scans
    // went; `from` is how names and values taken from the text become UTF-8; `lost` says who
    // tells a database that goes out of reach during the walk (the intake's walk leaves it to
    // the intake). The names the walk is told of are decoding's answers, which hold as long as
    // the walk does.
    explicit FileWalk(std::string_view text, TextPages* pages = nullptr,
                      WalkDecoding::From from = WalkDecoding::From::Utf8,
                      dbase::LostDatabase lost = dbase::LostDatabase::ToldByStep)
        : endTags_(text, EndTagFinder::kScansBeforeIndex, pages,
                   from == WalkDecoding::From::Windows1252 ? TextBytes::OneCharacterEach
                                                           : TextBytes::Utf8),
          pages_(pages),
          decoding_(from),
          lost_(lost) {}

    EndTagFinder& endTags() { return endTags_; }
    dbase::LostDatabase lostDatabase() const { return lost_; }
    WalkDecoding& decoding() { return decoding_; }
    // The store passed over `bytes` more of the text.
    void passed(std::size_t bytes) {
        if (pages_)
            pages_->passed(bytes);
    }
    // The store is done with the text before `at` (TextPages::doneBefore).
    void doneBefore(const char* at) {
        if (pages_)
            pages_->doneBefore(at);
    }

    // The rows of the table when a row of it was stored (told by `stored`); else nullptr.
    TableRows* provenRows(std::string_view table) const;
    // True when a row of the table was stored with a value in the field; `rows` are the table's
    // provenRows, and the field is the row's `index`th leaf.
    bool knowsField(const TableRows* rows, std::size_t index, std::string_view table,
                    std::string_view field) const {
        return rows && (rows->wroteLeafAt(index, field) || fields_.contains({table, field}));
    }
    // Tells of a row stored in the table, with these children among its own.
    void stored(std::string_view table, const std::vector<clsValue>& children);
    // True when the relation from the owner table to the child table was made or found.
    bool knowsRelation(std::string_view owner, std::string_view child) const {
        return relations_.contains({owner, child});
    }
    void relationExists(std::string_view owner, std::string_view child) {
        relations_.insert({owner, child});
    }

    // The rows of the table on `database`: its writer opened at the first call, with the
    // reports of a recordset slot's open told to `reports`, a lock answered by `onLock`, a lost
    // database told as the walk says; after such a reported failure, throws it
    // (dbase::ReportedOpenFailure).
    TableRows& rowsOf(dbase::Database& database, std::string_view table,
                      const dbase::LockPolicy& onLock, const messages::Reports& reports);
    // The rows written per table, in the order the tables were first written to.
    std::vector<std::pair<std::string, int64_t>> rowsWritten() const;

  private:
    using Field = std::pair<std::string_view, std::string_view>;  // table, field (or child)
    struct FieldHash {
        std::size_t operator()(const Field& field) const noexcept {
            const std::hash<std::string_view> hash;
            return hash(field.first) * 31 + hash(field.second);
        }
    };

    // What the file's record of its store will hold (stored_file_record.h), noted from the start.
    FileRowsNoting noting_;
    EndTagFinder endTags_;
    TextPages* pages_;
    WalkDecoding decoding_;
    dbase::LostDatabase lost_;
    std::unordered_set<Field, FieldHash> fields_;
    std::unordered_set<Field, FieldHash> relations_;  // owner, child
    // Found by a view without making a string of it.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept {
            return std::hash<std::string_view>()(name);
        }
    };
    // By name as the caller spells it; the names are owned, since head names are not views
    // into the text.
    std::unordered_map<std::string, std::unique_ptr<TableRows>, NameHash, std::equal_to<>> rows_;
    std::vector<const std::pair<const std::string, std::unique_ptr<TableRows>>*> order_;
};

}  // namespace quandrel::xmlimport
