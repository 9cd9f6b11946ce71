// The messages window `Alg`: a coloured log of messages, logged message boxes, the window's
// layout in twips, and the hook of the optional log file.
//
// The window exists once per thread, created on first use (`alg()`), and is never shown by the
// component itself; a Qt host renders its log (qt/). Everything here is data: the log is text
// with colour runs, the geometry is computed, so all of it is testable without a screen.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/variant.h"
#include "messages/message_log.h"
#include "messages/window_geometry.h"
#include "platform/file_dialog.h"

namespace quandrel::messages {

// Colours are 32-bit RGB values with red in the low byte.
inline constexpr int32_t kBlack = 0;
inline constexpr int32_t kRed = 255;

class Alg {
  public:
    Alg();

    // Appends (or, with `startpunt`, inserts at the top) one message in colour `kleur`. With bit
    // value 8 of `fase` set, no line end follows, so the next message continues the line. A
    // left-out `fase` adds nothing to the log. Never fails; lets pending events run.
    void AddMelding(const Variant& meldTxt, const Variant& fase = Variant::missing(),
                    bool startpunt = false, int32_t kleur = kBlack);

    // Logs `meldTxt2` CR LF `meldTxt1` (or `meldTxt1` alone when `meldTxt2` is ""), then, with
    // `msgBoxMelding`, shows a box with prompt `meldTxt1`, code `soortBox` and title `meldTxt2`.
    void AddMsgBoxMelding(const Variant& meldTxt1, const Variant& meldTxt2,
                          const Variant& soortBox = Variant::missing(), bool startpunt = false,
                          int32_t kleur = kBlack, bool msgBoxMelding = false);

    // As AddMsgBoxMelding, then always a box with the Yes and No buttons added; its answer
    // (6 or 7) as a 32-bit integer.
    Variant AddMsgBoxMeldingJN(const Variant& meldTxt1, const Variant& meldTxt2,
                               const Variant& soortBox, bool startpunt = false,
                               int32_t kleur = kBlack);

    void ClearAlg();
    void PrintAlg() {}  // does nothing, as it always did
    void SetBackColor(const Variant& backColorText, const Variant& backColorMain,
                      const Variant& extMarge);
    void Reposition(const Variant& requestedHeight, const Variant& position, bool parmSetFocus);
    // Prints the selection, or the whole log when nothing is selected, on the default printer.
    void AfdrukkenMeldingen();

    // Events of the window.
    void onLoad();
    void onResize(WindowState state, int32_t innerWidth, int32_t innerHeight);
    void onVragenKlaarClicked() { CheckOk = true; }

    MessageLog& log() { return log_; }
    const MessageLog& log() const { return log_; }
    WindowGeometry& geometry() { return geometry_; }
    const WindowGeometry& geometry() const { return geometry_; }

    // The window's common dialog, shared by the file list and the file dialogs.
    platform::CommonDialog CommonDialogAlg;

    // Public members of the window.
    bool CheckOk = false;
    int16_t LogFileCommandMode = 0;
    int16_t LogFileNumber = 0;  // 0: no log file
    int32_t BackColorMain = 0;
    int32_t BackColorText = 0xFFFFFF;

    // Writes one line to the open log file (set by the log file's owner; empty: no file).
    std::function<void(int16_t fileNumber, const std::string& line)> writeLogLine;
    // Takes the input focus (set by a window face; empty outside one).
    std::function<void()> takeFocus;

  private:
    MessageLog log_;
    WindowGeometry geometry_;
};

// The shared window of this thread, created and loaded on first use.
Alg& alg();
// Forgets this thread's window (tests); the next alg() creates a new one.
void resetAlg();

}  // namespace quandrel::messages
