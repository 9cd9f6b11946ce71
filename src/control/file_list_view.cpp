/*
 * Keeps the file list in memory: the entries with their selection marks, the current index and the
 * inner size. An index goes through at before anything is changed, so a call with one outside the
 * list throws and leaves the model as it was.
 */
#include "control/file_list_view.h"

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::control {

using failures::kInvalidIndex;

void FileListModel::appendEntry(const std::string& text) {
    // 32767 is the largest int16_t, so the cast in entryCount cannot turn negative.
    if (entries_.size() >= 32767)
        throw Failure(kInvalidIndex, "De lijst is vol", "lstFilenames");
    entries_.push_back({text, false});
}

int16_t FileListModel::entryCount() const {
    return static_cast<int16_t>(entries_.size());
}

const FileListModel::Entry& FileListModel::at(int16_t index) const {
    if (index < 0 || index >= entryCount()) {
        throw Failure(kInvalidIndex, "Ongeldige index in de lijst: " + std::to_string(index),
                      "lstFilenames");
    }
    return entries_[static_cast<size_t>(index)];
}

std::string FileListModel::entryText(int16_t index) const {
    return at(index).text;
}
bool FileListModel::isSelected(int16_t index) const {
    return at(index).selected;
}

void FileListModel::removeEntry(int16_t index) {
    // Called for its range check alone, since erasing at a position outside the deque is
    // undefined.
    at(index);
    entries_.erase(entries_.begin() + index);
    // With three entries and index 2 current, a removal leaves two and the current index becomes
    // 1; removing the sole entry while it is current gives -1, no current entry.
    if (current_ >= entryCount())
        current_ = static_cast<int16_t>(entryCount() - 1);
}

void FileListModel::select(int16_t index, bool selected) {
    at(index);
    entries_[static_cast<size_t>(index)].selected = selected;
}

void FileListModel::selectAll() {
    for (auto& e : entries_)
        e.selected = true;
}

void FileListModel::setCurrentIndex(int16_t index) {
    // -1 clears the current entry and so skips the range check.
    if (index != -1)
        at(index);
    current_ = index;
}

void FileListModel::setInnerSize(float width, float height) {
    width_ = width;
    height_ = height;
}

}  // namespace quandrel::control
