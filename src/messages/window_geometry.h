// Where the messages window and its text box stand, in twips, and the rules that move them:
// the layout of the text box inside an even margin, the placement of the window in the lower
// part of its reference form, and the resize event that repeats that placement when the window
// comes back from minimized.
//
// Nothing here draws. A window face reports every resize of the window through Resize() and
// applies window() and algText() to its widgets; 15 twips are one pixel at 96 dpi
// (kTwipsPerPixel), so a face at another resolution scales by its own dots per inch.
// Results are whole twips, rounded down.
#pragma once

#include <cstdint>
#include <optional>

#include "common/export.h"
#include "common/variant.h"

namespace quandrel::messages {

inline constexpr int32_t kTwipsPerPixel = 15;  // at 96 dots per inch

enum class WindowState : int16_t { Normal = 0, Minimized = 1, Maximized = 2 };

struct TwipsRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    friend bool operator==(const TwipsRect&, const TwipsRect&) = default;
};

// The window as designed. The check box and the button stand inside the frame, so their
// positions count from the frame's corner.
namespace design {
inline constexpr int32_t kInnerWidth = 6735;
inline constexpr int32_t kInnerHeight = 5985;
inline constexpr TwipsRect kFrameCheckVragen{360, 1560, 3375, 1815};
inline constexpr TwipsRect kCheckVraag{960, 720, 855, 255};
inline constexpr TwipsRect kVragenKlaar{2280, 240, 855, 375};
}  // namespace design

// The window's failure for a size it cannot take (a negative width or height).
inline constexpr int32_t kInvalidPropertyValue = 380;

class QUANDREL_EXPORT WindowGeometry {
  public:
    // The state and inner size last reported; at first the designed size, normal.
    WindowState windowState() const { return windowState_; }
    int32_t innerWidth() const { return innerWidth_; }
    int32_t innerHeight() const { return innerHeight_; }
    // The window on the screen; until the first Reposition, the designed inner area at the
    // origin (a face keeps its own frame around it).
    const TwipsRect& window() const { return window_; }
    // The text box `AlgText` inside the window's inner area (empty until the first layout).
    const TwipsRect& algText() const { return algText_; }

    // The margin around the text box; 0 lets the next layout choose one from the width.
    int16_t Marge() const { return marge_; }
    void setMarge(int16_t marge) { marge_ = marge; }

    // The first two arguments of the last Reposition; empty before it.
    const Variant& KeptRequestedHeight() const { return keptRequestedHeight_; }
    const Variant& KeptPosition() const { return keptPosition_; }
    // The state seen at the end of the last resize; nullopt before the first.
    std::optional<WindowState> LastWindowState() const { return lastWindowState_; }

    // Fits the text box into the inner area inside an even margin (a margin of 0 becomes the
    // inner width / 400 first); nothing moves while minimized. Never fails: a size the text box
    // cannot take (negative, in a tiny window) leaves that size as it was.
    void LayoutAlgText();

    // Places the window at full width in the lower part of its reference form, which is this
    // window itself. `requestedHeight` is a text with "%" (that percentage of the inner height,
    // "30%"), other text (half the inner height), or a number of twips. The window becomes
    // normal; top and height are set, left becomes 0, then the width the inner width - 10
    // (left as it was when that is negative). Throws Failure when `requestedHeight` does not
    // convert (13, 94, 449), when a result overflows (6), or for a negative height (380).
    // `position` is only kept.
    void Reposition(const Variant& requestedHeight, const Variant& position);

    // The window's resize event: records the new state and inner size; when the window comes
    // back to normal from minimized after a Reposition, repeats that placement (a failure of
    // the repeat is ignored: it already reached the caller of that Reposition); then lays
    // out the text box.
    void Resize(WindowState state, int32_t innerWidth, int32_t innerHeight);

  private:
    WindowState windowState_ = WindowState::Normal;
    int32_t innerWidth_ = design::kInnerWidth;
    int32_t innerHeight_ = design::kInnerHeight;
    TwipsRect window_{0, 0, design::kInnerWidth, design::kInnerHeight};
    TwipsRect algText_;
    int16_t marge_ = 0;
    Variant keptRequestedHeight_;
    Variant keptPosition_;
    std::optional<WindowState> lastWindowState_;
};

}  // namespace quandrel::messages
