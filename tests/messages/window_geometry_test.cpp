/*
 * Checks the size arithmetic of the message window without showing one. Resize takes the state and
 * inner size that the window reports and lays out the text box; Reposition places the window
 * itself in the lower part of the form, using the inner size from the last Resize. The two meet
 * when a minimized window becomes normal: Resize then repeats the kept placement before it lays
 * out the text box. Sizes are in twips, and rectangles read left, top, width, height.
 */
#include "messages/window_geometry.h"

#include <gtest/gtest.h>

#include "common/failure.h"
#include "common/failure_numbers.h"
#include "support/failure_of.h"

namespace quandrel::messages {
namespace {

using quandrel::testing::failureOf;

// A window that its face reports as normal, with this inner size.
WindowGeometry normalWindow(int32_t innerWidth, int32_t innerHeight) {
    // The first layout also chooses the margin, innerWidth / 400 in whole numbers, so the width
    // passed here fixes the margin for the resizes that follow: 8000 gives 20 and 4000 gives 10.
    WindowGeometry geometry;
    geometry.Resize(WindowState::Normal, innerWidth, innerHeight);
    return geometry;
}

TEST(WindowGeometry, LaysOutTheTextBoxInsideAnEvenMargin) {
    WindowGeometry geometry;
    geometry.LayoutAlgText();
    EXPECT_EQ(geometry.Marge(), 16) << "6735 / 400 = 16.8, rounded down";
    EXPECT_EQ(geometry.algText(), (TwipsRect{16, 16, 6735 - 32, 5985 - 32}));

    // Choosing again would give 12000 / 400 = 30.
    geometry.Resize(WindowState::Maximized, 12000, 9000);
    EXPECT_EQ(geometry.Marge(), 16) << "a margin once chosen stays";
    EXPECT_EQ(geometry.algText(), (TwipsRect{16, 16, 12000 - 32, 9000 - 32}));
}

TEST(WindowGeometry, NothingMovesWhileMinimizedButTheMarginIsStillChosen) {
    WindowGeometry geometry;
    // 4000 / 400 = 10 is stored although the text box keeps its zero rectangle. The state is
    // remembered as well, which is what a later restore depends on.
    geometry.Resize(WindowState::Minimized, 4000, 0);
    EXPECT_EQ(geometry.Marge(), 10);
    EXPECT_EQ(geometry.algText(), TwipsRect{});
    EXPECT_EQ(geometry.LastWindowState(), WindowState::Minimized);
}

TEST(WindowGeometry, ATinyWindowKeepsTheSizesItCannotGive) {
    WindowGeometry geometry = normalWindow(4000, 3000);
    // A size that would turn negative is skipped, so the box keeps its earlier width of 3980; the
    // second resize does the same for the height of 2980.
    geometry.Resize(WindowState::Normal, 15, 3000);  // margin 10: width would be -5
    EXPECT_EQ(geometry.algText(), (TwipsRect{10, 10, 4000 - 20, 3000 - 20}));
    geometry.Resize(WindowState::Normal, 4000, 10);  // height would be -10
    EXPECT_EQ(geometry.algText(), (TwipsRect{10, 10, 4000 - 20, 3000 - 20}));
}

TEST(WindowGeometry, RepositionPlacesTheWindowInTheLowerPartOfTheForm) {
    struct Case {
        const char* what;
        Variant requested;
        int32_t innerHeight;
        int32_t top, height;
    };
    // A number is a height in twips, text with % is a share of the inner height, and other text
    // gives the halves, even "1500". Top and height are rounded down separately, so they need not
    // add up to the form: 1500.7 gives height 1500 and top 6000 - 1500.7 = 4499, and half of 5985
    // gives 2992 twice.
    const Case cases[] = {
        {"30 percent", Variant("30%"), 6000, 4200, 1800},
        {"a number of twips", Variant(int16_t(1500)), 6000, 4500, 1500},
        {"a number as a double, rounded down", Variant(1500.7), 6000, 4499, 1500},
        {"text without % keeps the halves", Variant("1500"), 6000, 3000, 3000},
        {"the number at the start of a % text", Variant(" 12.5 %"), 6000, 5250, 750},
        {"a % text without a number is 0 percent", Variant("%"), 6000, 6000, 0},
        {"halves rounded down", Variant("x"), 5985, 2992, 2992},
        {"percentages rounded down", Variant("30%"), 5985, 4189, 1795},
        {"empty is 0 twips", Variant(), 6000, 6000, 0},
        {"higher than the form: top above it", Variant(int32_t(7000)), 6000, -1000, 7000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowGeometry geometry = normalWindow(8000, c.innerHeight);
        // The second argument is kept but has no influence on the place: the expected top follows
        // from the height alone.
        geometry.Reposition(c.requested, Variant("onderaan"));
        EXPECT_EQ(geometry.window(), (TwipsRect{0, c.top, 8000 - 10, c.height}));
        EXPECT_EQ(geometry.KeptRequestedHeight(), c.requested);
        EXPECT_EQ(geometry.KeptPosition(), Variant("onderaan"));
    }
}

TEST(WindowGeometry, RepositionMakesAMinimizedWindowNormal) {
    WindowGeometry geometry = normalWindow(8000, 6000);
    geometry.Resize(WindowState::Minimized, 8000, 6000);
    // Starts from minimized, so the normal state checked below can come from Reposition alone.
    geometry.Reposition(Variant("50%"), Variant());
    EXPECT_EQ(geometry.windowState(), WindowState::Normal);
}

TEST(WindowGeometry, RepositionFailuresReachTheCallerAfterTheArgumentsAreKept) {
    struct Case {
        const char* what;
        Variant requested;
        int32_t failure;
    };
    const Case cases[] = {
        {"left out", Variant::missing(), failures::kArgumentNotOptional},
        {"null", Variant::null(), failures::kInvalidUseOfNull},
        {"negative height", Variant(int16_t(-100)), kInvalidPropertyValue},
        {"too high for a window", Variant(1e12), failures::kOverflow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WindowGeometry geometry = normalWindow(8000, 6000);
        const TwipsRect before = geometry.window();
        // Both arguments are stored before the height is worked out, so even a request that fails
        // is the one kept, and a later restore will try it again.
        EXPECT_EQ(failureOf([&] { geometry.Reposition(c.requested, Variant()); }), c.failure);
        EXPECT_EQ(geometry.KeptRequestedHeight(), c.requested);
        // Compares the height alone; the test leaves open what a failed call does to the position.
        EXPECT_EQ(geometry.window().height, before.height);
    }
}

TEST(WindowGeometry, AWidthTheWindowCannotTakeIsLeftAsItWas) {
    // An inner width of 5 less 10 would be -5, so the width is skipped, while top and height are
    // still set: 6000 - 1500 = 4500.
    WindowGeometry geometry = normalWindow(5, 6000);
    const int32_t widthBefore = geometry.window().width;
    geometry.Reposition(Variant(int16_t(1500)), Variant());
    EXPECT_EQ(geometry.window(), (TwipsRect{0, 4500, widthBefore, 1500}));
}

TEST(WindowGeometry, RestoringFromMinimizedRepeatsTheLastPlacementOnce) {
    WindowGeometry geometry = normalWindow(8000, 6000);
    geometry.Reposition(Variant("30%"), Variant());
    ASSERT_EQ(geometry.window(), (TwipsRect{0, 4200, 7990, 1800}));

    geometry.Resize(WindowState::Minimized, 0, 0);
    EXPECT_EQ(geometry.window(), (TwipsRect{0, 4200, 7990, 1800}));
    // Restored with another inner size: the placement is computed over it again.
    geometry.Resize(WindowState::Normal, 9000, 5000);
    // 30% of 5000 is 1500, and the width follows the new inner width: 9000 - 10. The margin
    // remains the 20 that 8000 gave, where 9000 would give 22.
    EXPECT_EQ(geometry.window(), (TwipsRect{0, 3500, 8990, 1500}));
    EXPECT_EQ(geometry.algText(), (TwipsRect{20, 20, 9000 - 40, 5000 - 40}))
        << "the text box is laid out after the placement";
    EXPECT_EQ(geometry.LastWindowState(), WindowState::Normal);

    // A second repeat would give top 2800 and height 1200.
    geometry.Resize(WindowState::Normal, 9000, 4000);
    EXPECT_EQ(geometry.window(), (TwipsRect{0, 3500, 8990, 1500})) << "once, not again";
}

TEST(WindowGeometry, OnlyARestoreFromMinimizedAfterARepositionRepeatsIt) {
    // Resize by itself leaves the window rectangle alone, so without a Reposition it is still the
    // designed one. The cases below use an inner height at which a wrong repeat would show in the
    // numbers.
    const TwipsRect designed{0, 0, design::kInnerWidth, design::kInnerHeight};
    {
        SCOPED_TRACE("no Reposition yet");
        WindowGeometry geometry = normalWindow(8000, 6000);
        geometry.Resize(WindowState::Minimized, 0, 0);
        geometry.Resize(WindowState::Normal, 8000, 6000);
        EXPECT_EQ(geometry.window(), designed);
    }
    {
        SCOPED_TRACE("Reposition with an empty height is not kept for a repeat");
        WindowGeometry geometry = normalWindow(8000, 6000);
        // An empty height does place the window, at top 6000 with height 0, but it does not count
        // as a request to repeat; a repeat over 4000 would move the top to 4000.
        geometry.Reposition(Variant(), Variant());
        geometry.Resize(WindowState::Minimized, 0, 0);
        geometry.Resize(WindowState::Normal, 8000, 4000);
        EXPECT_EQ(geometry.window(), (TwipsRect{0, 6000, 7990, 0}));
    }
    {
        SCOPED_TRACE("from maximized");
        WindowGeometry geometry = normalWindow(8000, 6000);
        geometry.Reposition(Variant("30%"), Variant());
        geometry.Resize(WindowState::Maximized, 12000, 9000);
        // A repeat over 5000 would give top 3500 and height 1500.
        geometry.Resize(WindowState::Normal, 8000, 5000);
        EXPECT_EQ(geometry.window(), (TwipsRect{0, 4200, 7990, 1800}));
    }
    {
        SCOPED_TRACE("minimized to maximized");
        WindowGeometry geometry = normalWindow(8000, 6000);
        geometry.Reposition(Variant("30%"), Variant());
        geometry.Resize(WindowState::Minimized, 0, 0);
        // Leaving the minimized state is not enough, the new state has to be normal; a repeat here
        // would give top 6300 and width 11990.
        geometry.Resize(WindowState::Maximized, 12000, 9000);
        EXPECT_EQ(geometry.window(), (TwipsRect{0, 4200, 7990, 1800}));
    }
}

// The failure of a repeated placement has already reached the caller of Reposition; the
// resize event lays out the text box all the same.
TEST(WindowGeometry, ARepeatThatFailsDoesNotStopTheResize) {
    WindowGeometry geometry = normalWindow(8000, 6000);
    // The null is kept as the request despite the failure, so the restore below runs into the same
    // failure inside Resize, where it is swallowed.
    ASSERT_NE(failureOf([&] { geometry.Reposition(Variant::null(), Variant()); }), 0);
    geometry.Resize(WindowState::Minimized, 0, 0);
    EXPECT_EQ(failureOf([&] { geometry.Resize(WindowState::Normal, 4000, 3000); }), 0);
    EXPECT_EQ(geometry.algText(), (TwipsRect{20, 20, 4000 - 40, 3000 - 40}));
    EXPECT_EQ(geometry.LastWindowState(), WindowState::Normal);
}

TEST(WindowGeometry, DesignedSizesAndPixels) {
    EXPECT_EQ(kTwipsPerPixel, 15);
    // 6735 / 15 is exactly 449, so the designed width falls on a whole pixel. The same goes for
    // the sizes below: 3375 / 15 = 225 and 855 / 15 = 57.
    EXPECT_EQ(design::kInnerWidth / kTwipsPerPixel, 449);
    EXPECT_EQ(design::kFrameCheckVragen, (TwipsRect{360, 1560, 3375, 1815}));
    EXPECT_EQ(design::kCheckVraag, (TwipsRect{960, 720, 855, 255}));
    EXPECT_EQ(design::kVragenKlaar, (TwipsRect{2280, 240, 855, 375}));
}

}  // namespace
}  // namespace quandrel::messages
