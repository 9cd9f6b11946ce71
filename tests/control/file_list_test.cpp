/*
 * Checks that the file list keeps selection tied to the entry, not to its position, and refuses
 * indexes outside the list.
 */
#include "control/file_list_view.h"

#include <gtest/gtest.h>

#include "common/failure.h"

namespace quandrel::control {
namespace {

TEST(FileListModel, RemovingAnEntryMovesTheOnesBelowUpWithTheirSelection) {
    FileListModel list;
    for (const char* name : {"a", "b", "c", "d"})
        list.appendEntry(name);
    // Index 2 is "c"; once "b" is gone, "c" stands at 1 and must still be selected.
    list.select(2);
    list.removeEntry(1);
    ASSERT_EQ(list.entryCount(), 3);
    EXPECT_EQ(list.entryText(1), "c");
    EXPECT_TRUE(list.isSelected(1));
    EXPECT_FALSE(list.isSelected(2));
}

TEST(FileListModel, AnIndexOutsideTheListFails) {
    FileListModel list;
    list.appendEntry("a");
    // With one entry only index 0 exists, so these are its nearest neighbours on both sides.
    for (int16_t index : {int16_t(-1), int16_t(1)}) {
        EXPECT_THROW(list.entryText(index), Failure);
        EXPECT_THROW(list.removeEntry(index), Failure);
    }
}

}  // namespace
}  // namespace quandrel::control
