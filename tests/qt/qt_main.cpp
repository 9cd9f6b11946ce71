// GoogleTest inside a QApplication, on whatever platform QT_QPA_PLATFORM names (offscreen in
// the suite).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
