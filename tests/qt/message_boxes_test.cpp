/*
 * Checks how a numeric message box code is turned into Qt buttons and an icon, and how the button
 * pressed is turned back into a number. One code carries both choices: 36 gives the Yes and No
 * buttons as well as the question icon.
 */
#include "qt_message_boxes.h"

#include <gtest/gtest.h>

namespace quandrel::qt {
namespace {

TEST(QtMessageBoxes, ButtonsAndIconsComeFromTheCode) {
    EXPECT_EQ(QtMessageBoxes::buttonsOf(0), QMessageBox::Ok);
    EXPECT_EQ(QtMessageBoxes::buttonsOf(1), QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(QtMessageBoxes::buttonsOf(36), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(QtMessageBoxes::iconOf(0), QMessageBox::NoIcon);
    EXPECT_EQ(QtMessageBoxes::iconOf(16), QMessageBox::Critical);
    EXPECT_EQ(QtMessageBoxes::iconOf(36), QMessageBox::Question);
    EXPECT_EQ(QtMessageBoxes::iconOf(48), QMessageBox::Warning);
    EXPECT_EQ(QtMessageBoxes::iconOf(64), QMessageBox::Information);
    EXPECT_EQ(QtMessageBoxes::answerOf(QMessageBox::Ok), 1);
    EXPECT_EQ(QtMessageBoxes::answerOf(QMessageBox::Cancel), 2);
    EXPECT_EQ(QtMessageBoxes::answerOf(QMessageBox::Yes), 6);
    EXPECT_EQ(QtMessageBoxes::answerOf(QMessageBox::No), 7);
}

}  // namespace
}  // namespace quandrel::qt
