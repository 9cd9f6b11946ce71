/*
 * Works out the rectangles of the window and its text box from the last reported inner size.
 * Resize stores state and size first, because both Reposition and LayoutAlgText read them, and
 * repeats the kept placement before laying out the text box. Reposition changes the window's
 * rectangle and state but leaves the text box to the next layout.
 */
#include "messages/window_geometry.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "common/failure.h"
#include "common/failure_numbers.h"

namespace quandrel::messages {
namespace {

// The inner area's coordinates start at its top left corner.
constexpr int32_t kInnerTop = 0;
// Reposition leaves this much of the reference form's width free.
constexpr int32_t kWidthAllowance = 10;

// The number a text starts with ("30%" -> 30, " 12.5 %" -> 12.5); 0 when it starts with none.
double leadingNumber(const std::string& text) {
    // Blanks and sign are skipped by hand because from_chars accepts neither leading blanks nor a
    // plus. Only a point starts a fraction, so "12,5%" gives 12.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    const size_t begin = i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
    }
    double value = 0;
    if (std::from_chars(text.data() + begin, text.data() + i, value).ec != std::errc())
        return 0;
    return negative ? -value : value;
}

// The whole part of a size in twips, rounded down; overflow when it does not fit.
int32_t wholeTwips(double value) {
    const double whole = std::floor(value);
    // Written as a negated range test so that NaN, for which every comparison is false, also
    // raises overflow instead of reaching the cast.
    if (!(whole >= double(std::numeric_limits<int32_t>::min()) &&
          whole <= double(std::numeric_limits<int32_t>::max()))) {
        raise(failures::kOverflow, "Alg");
    }
    return static_cast<int32_t>(whole);
}

// A width or height a window or text box can take: not negative, and fitting.
bool isTakeableSize(int64_t size) {
    return size >= 0 && size <= std::numeric_limits<int32_t>::max();
}

}  // namespace

void WindowGeometry::LayoutAlgText() {
    // The chosen margin is stored, so later layouts keep it even when the width changes, until it
    // is set to 0 again. The designed width 6735 gives 16; a width from 0 to 399 gives 0, so the
    // next layout chooses again.
    if (marge_ == 0) {
        const double marge = std::floor(innerWidth_ / 400.0);
        if (marge >= std::numeric_limits<int16_t>::min() &&
            marge <= std::numeric_limits<int16_t>::max()) {
            marge_ = static_cast<int16_t>(marge);
        }
    }
    if (windowState_ == WindowState::Minimized)
        return;
    algText_.top = kInnerTop + marge_;
    algText_.left = marge_;
    // Computed in 64 bits so that the subtraction cannot overflow before the size is checked. With
    // width 6735 and margin 16 the box becomes 6703 wide.
    const int64_t width = int64_t(innerWidth_) - 2 * int64_t(marge_);
    if (isTakeableSize(width))
        algText_.width = static_cast<int32_t>(width);
    const int64_t height = int64_t(innerHeight_) - 2 * int64_t(marge_);
    if (isTakeableSize(height))
        algText_.height = static_cast<int32_t>(height);
}

void WindowGeometry::Reposition(const Variant& requestedHeight, const Variant& position) {
    // Kept before anything can throw, so a failed request is also repeated on a later restore.
    keptRequestedHeight_ = requestedHeight;
    keptPosition_ = position;

    const double formHeight = innerHeight_;
    double top = formHeight * 0.5;
    double height = formHeight * 0.5;
    if (const std::string* text = requestedHeight.text()) {
        if (text->find('%') != std::string::npos) {
            const double percent = leadingNumber(*text);
            // With inner height 5985, "30%" gives top 4189.5 and height 1795.5; each is rounded
            // down on its own, to 4189 and 1795.
            top = formHeight * (100 - percent) / 100;
            height = formHeight * percent / 100;
        }
    } else {
        const double requested = requestedHeight.toDouble();
        top = formHeight - requested;
        height = requested;
    }

    // From here fields change one by one: a negative height throws after the state and top are
    // set, with height, left and width still the old ones.
    windowState_ = WindowState::Normal;
    window_.top = wholeTwips(top);
    const int32_t wholeHeight = wholeTwips(height);
    if (wholeHeight < 0) {
        throw Failure(kInvalidPropertyValue,
                      "Ongeldige eigenschapswaarde: het venster kan geen negatieve hoogte (" +
                          std::to_string(wholeHeight) +
                          ") krijgen; vraag een hoogte van 0 of meer, of een percentage",
                      "Alg");
    }
    window_.height = wholeHeight;
    window_.left = 0;

    const int64_t width = int64_t(innerWidth_) - kWidthAllowance;
    if (isTakeableSize(width))
        window_.width = static_cast<int32_t>(width);
}

void WindowGeometry::Resize(WindowState state, int32_t innerWidth, int32_t innerHeight) {
    windowState_ = state;
    innerWidth_ = innerWidth;
    innerHeight_ = innerHeight;
    // Compares with lastWindowState_ because windowState_ already holds the new state.
    if (state == WindowState::Normal && !keptRequestedHeight_.isEmpty() &&
        lastWindowState_ == WindowState::Minimized) {
        try {
            // Passes copies, since Reposition takes references and assigns to these same two
            // fields.
            Reposition(Variant(keptRequestedHeight_), Variant(keptPosition_));
        } catch (const Failure&) {
            // An event has no caller to report to.
        }
    }
    LayoutAlgText();
    lastWindowState_ = state;
}

}  // namespace quandrel::messages
