/*
 * Remembers, per table, the open row writer and the field positions it has answered, so that each
 * is asked for once. rowsOf opens the writer and enters the table; stored then marks the table as
 * proven and notes its leaf fields, which provenRows and knowsField rely on.
 */
#include "xmlimport/file_walk.h"

#include "dbase_logged/recordset_slots.h"

namespace quandrel::xmlimport {

int32_t TableRows::keyPosition(Key key) {
    // Must stand in the order of Key's enumerators, whose value indexes both this array and keys_.
    static constexpr std::string_view kNames[] = {"Id_Owner", "ElemType", "ElemType_Owner"};
    std::optional<int32_t>& known = keys_[static_cast<std::size_t>(key)];
    if (!known)
        known = writer->Position(kNames[static_cast<std::size_t>(key)]);
    return *known;
}

// A leaf that differs from the last one at its place is looked up by name and takes over that
// place. After a row A, B, a row holding only B finds A at index 0, takes B's position from
// leaves_ and leaves B there for the next row. Both caches keep views, so the characters of
// `field` must outlive them.
int32_t TableRows::leafPosition(std::size_t index, std::string_view field) {
    if (index < previousRow_.size() && previousRow_[index].first == field)
        return previousRow_[index].second;
    auto known = leaves_.find(field);
    if (known == leaves_.end())
        known = leaves_.emplace(field, writer->Position(field)).first;
    const int32_t position = known->second;
    if (index >= previousRow_.size())
        previousRow_.resize(index + 1);
    previousRow_[index] = {field, position};
    return position;
}

// An open writer is not enough: until `stored` is told of a row, the table answers nullptr.
TableRows* FileWalk::provenRows(std::string_view table) const {
    const auto found = rows_.find(table);
    return found != rows_.end() && found->second->proven_ ? found->second.get() : nullptr;
}

void FileWalk::stored(std::string_view table, const std::vector<clsValue>& children) {
    if (const auto found = rows_.find(table); found != rows_.end())
        found->second->proven_ = true;
    for (const clsValue& child : children) {
        if (child.leaf)
            fields_.insert({table, child.Name});
    }
}

TableRows& FileWalk::rowsOf(dbase::Database& database, std::string_view table,
                            const dbase::LockPolicy& onLock, const messages::Reports& reports) {
    const auto found = rows_.find(table);
    if (found != rows_.end())
        return *found->second;
    // Opened before anything is entered, so a failed open leaves no entry and a later call tries
    // again.
    std::unique_ptr<dbase::RowWriter> writer =
        dbase::OpenReportedRowWriter(database, table, onLock, lost_, reports);
    auto rows = std::make_unique<TableRows>();
    rows->writer = std::move(writer);
    const auto inserted = rows_.emplace(std::string(table), std::move(rows)).first;
    // The map's elements keep their addresses when it grows, so these pointers stay good while no
    // entry is erased.
    order_.push_back(&*inserted);
    return *inserted->second;
}

std::vector<std::pair<std::string, int64_t>> FileWalk::rowsWritten() const {
    std::vector<std::pair<std::string, int64_t>> written;
    for (const auto* entry : order_) {
        if (entry->second->written > 0)
            written.emplace_back(entry->first, entry->second->written);
    }
    return written;
}

}  // namespace quandrel::xmlimport
