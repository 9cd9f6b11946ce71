// The messages window as Qt shows it: the log in colour, following every message.
#include "alg_window.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>

#include "support/fixture.h"

namespace quandrel::qt {
namespace {

using AlgWindowTest = testing::PlatformTest;

// A cursor's charFormat describes the character just before it, so the cursor goes to position + 1
// to read the character at position.
QColor colourAt(QTextEdit* edit, int position) {
    QTextCursor cursor(edit->document());
    cursor.setPosition(position + 1);
    return cursor.charFormat().foreground().color();
}

TEST_F(AlgWindowTest, RendersTheLogInColourAndFollowsIt) {
    auto& alg = messages::alg();
    alg.AddMelding(Variant("eerste"), Variant(0));
    // The first message is logged before the window exists, so the window must also take over what
    // the log already holds.
    AlgWindow window;
    EXPECT_EQ(window.windowTitle(), "Meldingen");
    alg.AddMelding(Variant("rood: "), Variant(8), false, messages::kRed);
    alg.AddMelding(Variant("zwart"), Variant(0));
    window.flushChanges();
    EXPECT_EQ(window.algText()->toPlainText(), "eerste\nrood: zwart\n");
    // "eerste" and its line break fill positions 0 to 6, so 7 is the "r" of "rood: ". Those six
    // characters end at 12, which makes 13 the "z" of "zwart".
    EXPECT_EQ(colourAt(window.algText(), 7), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(window.algText(), 13), QColor(0, 0, 0));
    // A message at the top is drawn there too.
    alg.AddMelding(Variant("boven"), Variant(0), true);
    window.flushChanges();
    EXPECT_TRUE(window.algText()->toPlainText().startsWith("boven\neerste\n"));
    alg.ClearAlg();
    window.flushChanges();
    EXPECT_EQ(window.algText()->toPlainText(), "");
}

TEST_F(AlgWindowTest, TheTextBoxFillsTheWindowInsideItsMargin) {
    AlgWindow window;
    window.resize(449, 399);
    window.show();
    const QRect text = window.algText()->geometry();
    // More than 400 of the 449 pixels leaves fewer than 49 for both side margins together.
    EXPECT_GT(text.width(), 400);
    EXPECT_GT(text.height(), 350);
    EXPECT_EQ(text.left(), text.top());  // an even margin
}

}  // namespace
}  // namespace quandrel::qt
