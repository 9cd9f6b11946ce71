// The messages window `Alg`: a coloured log of messages, logged message boxes, the window's
// layout in twips, and the hook of the optional log file.
//
// The window exists once per thread, created and loaded on first use (`alg()`), and is never
// shown by the component itself; a Qt face renders its log and applies its geometry (qt/).
// Everything here is data: the log is text with colour runs (message_log.h), the geometry is
// computed (window_geometry.h), so all of it is testable without a screen.
//
// Every method runs on the host window's thread. AddMelding and AddMsgBoxMeldingJN let pending
// window events run before they return, so a caller may be re-entered from them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/export.h"
#include "common/variant.h"
#include "messages/message_log.h"
#include "messages/window_geometry.h"
#include "platform/common_dialog.h"

namespace quandrel::messages {

// Colours are 32-bit RGB values with red in the low byte.
inline constexpr int32_t kBlack = 0;
inline constexpr int32_t kRed = 255;

// The texts and fonts of the window as designed, for a face that builds it.
namespace design {
inline constexpr const char* kCaption = "Meldingen";
inline constexpr const char* kFrameCheckVragenCaption = "Geef aan welke opties van toepassing zijn";
inline constexpr const char* kCheckVraagCaption = "Dummy";
inline constexpr const char* kVragenKlaarCaption = "Ok";
inline constexpr const char* kWindowFont = "Arial";
inline constexpr const char* kAlgTextFont = "MS Sans Serif";
inline constexpr double kFontPoints = 9.75;  // both fonts
}  // namespace design

class QUANDREL_EXPORT Alg {
  public:
    Alg() = default;

    // Adds one message to the log in colour `kleur`: at the end, or at the very top with
    // `startpunt`. With bit value 8 of `fase` set no line end follows, so the next message
    // continues the line; otherwise CR LF ends it. Before that, the message is written as one
    // line to the log file when LogFileNumber > 0 and bit value 1 of LogFileCommandMode is set,
    // and the log is trimmed (MessageLog::trimHead). Never fails: the first failure (a left-out
    // `fase`, a null message, a failing log file) ends the work, so a left-out `fase` adds
    // nothing to the log but its log-file line is written. Then lets pending events run.
    void AddMelding(const Variant& meldTxt, const Variant& fase = Variant::missing(),
                    bool startpunt = false, int32_t kleur = kBlack);

    // Logs `meldTxt2` CR LF `meldTxt1` (or `meldTxt1` alone when `meldTxt2` is ""), then, with
    // `msgBoxMelding`, shows a box with prompt `meldTxt1`, code `soortBox` and title `meldTxt2`
    // (an empty title when `meldTxt2` is "", never the component's default title). Throws
    // Failure 449 for a left-out `meldTxt2` (or `soortBox` when a box is shown) and the
    // conversion failures of values that are not text or a number.
    void AddMsgBoxMelding(const Variant& meldTxt1, const Variant& meldTxt2,
                          const Variant& soortBox = Variant::missing(), bool startpunt = false,
                          int32_t kleur = kBlack, bool msgBoxMelding = false);

    // As AddMsgBoxMelding, then always a box with the Yes and No buttons added to `soortBox`;
    // lets pending events run and answers the box (6 yes, 7 no) as a 32-bit integer.
    Variant AddMsgBoxMeldingJN(const Variant& meldTxt1, const Variant& meldTxt2,
                               const Variant& soortBox, bool startpunt = false,
                               int32_t kleur = kBlack);

    // As AddMelding, the line copied to the log file only when `toLogFile` besides (reports.h).
    void addLine(const Variant& meldTxt, const Variant& fase, bool startpunt, int32_t kleur,
                 bool toLogFile);

    // Empties the log.
    void ClearAlg() { log_.clear(); }
    // Does nothing: printing is AfdrukkenMeldingen.
    void PrintAlg() {}
    // Sets the margin (applies from the next resize; 0 lets that layout choose one), then the
    // window's and the text box's background colours, in that order. Throws Failure when a
    // value is left out or does not convert; what was set before stays set.
    void SetBackColor(const Variant& backColorText, const Variant& backColorMain,
                      const Variant& extMarge);
    // Places the window at full width in the lower part of its reference form, the window
    // itself (WindowGeometry::Reposition; its failures reach the caller), then, with
    // `parmSetFocus`, takes the focus.
    void Reposition(const Variant& requestedHeight, const Variant& position, bool parmSetFocus);
    // Prints the selection, or the whole log when nothing is selected, on the default printer;
    // throws Failure when there is no printer.
    void AfdrukkenMeldingen();

    // Events of the window. alg() runs the load, which lays out the text box in the designed
    // inner area; a face reports every resize (WindowGeometry::Resize) and applies geometry()
    // after it.
    void onLoad() { geometry_.LayoutAlgText(); }
    void onResize(WindowState state, int32_t innerWidth, int32_t innerHeight) {
        geometry_.Resize(state, innerWidth, innerHeight);
    }
    void onVragenKlaarClicked() { CheckOk = true; }

    MessageLog& log() { return log_; }
    const MessageLog& log() const { return log_; }
    WindowGeometry& geometry() { return geometry_; }
    const WindowGeometry& geometry() const { return geometry_; }

    // The window's common dialog, shared by the file list and the file dialogs.
    platform::CommonDialog CommonDialogAlg;

    // Public members of the window.
    bool CheckOk = false;  // set by a click on VragenKlaar; nothing reads it
    int16_t LogFileCommandMode = 0;
    int16_t LogFileNumber = 0;  // 0: no log file
    int32_t BackColorMain = 0;
    int32_t BackColorText = 0xFFFFFF;

    // Writes one line to the open log file (set by the log file's owner; empty: no file).
    std::function<void(int16_t fileNumber, const std::string& line)> writeLogLine;
    // Takes the input focus (set by a window face; empty outside one).
    std::function<void()> takeFocus;
    // Called when Reposition or SetBackColor has changed the window's place or colours, so
    // that a face applies geometry() and the colours (empty outside a face).
    std::function<void()> windowChanged;

  private:
    void tellWindowChanged();

    MessageLog log_;
    WindowGeometry geometry_;
};

// The shared window of this thread, created and loaded on first use.
QUANDREL_EXPORT Alg& alg();
// Forgets this thread's window (tests); the next alg() creates a new one.
QUANDREL_EXPORT void resetAlg();

}  // namespace quandrel::messages
