/*
 * Keeps one messages window per thread and routes messages into its coloured log. Plain messages
 * go through addLine, which feeds the optional log file, trims the log, adds the text and then
 * lets window events run; the message boxes are handed to Reports, bound to this window. Changes
 * of colour or place are stored first and then announced through the windowChanged hook, so a face
 * reads finished values.
 */
#include "messages/alg.h"

#include <memory>

#include "common/text.h"
#include "messages/reports.h"
#include "platform/event_pump.h"
#include "platform/services.h"

namespace quandrel::messages {
namespace {

// The phase bit that keeps the line open for the next message.
constexpr int32_t kContinuesLine = 8;
// The mode bit that copies messages into the log file.
constexpr int16_t kCopyToLogFile = 1;

std::unique_ptr<Alg>& current() {
    thread_local std::unique_ptr<Alg> window;
    return window;
}

}  // namespace

void Alg::AddMelding(const Variant& meldTxt, const Variant& fase, bool startpunt, int32_t kleur) {
    addLine(meldTxt, fase, startpunt, kleur, true);
}

void Alg::addLine(const Variant& meldTxt, const Variant& fase, bool startpunt, int32_t kleur,
                  bool toLogFile) {
    try {
        if (toLogFile && LogFileNumber > 0 && (LogFileCommandMode & kCopyToLogFile) != 0 &&
            writeLogLine)
            writeLogLine(LogFileNumber, meldTxt.toText());
        log_.trimHead();
        // Only the bit counts, not the whole number: a phase of 9 keeps the line open, a phase of
        // 1 ends it.
        const bool continuesLine = (fase.toLong() & kContinuesLine) != 0;
        std::string piece = meldTxt.toText();
        if (!continuesLine)
            piece += kCrLf;
        // The trim has already run, so it measures the log without this piece; a long message can
        // pass the limit until the next one is added.
        if (startpunt)
            log_.prepend(piece, kleur);
        else
            log_.append(piece, kleur);
    } catch (...) {
        // A message that cannot be logged is dropped; the caller is never troubled with it.
    }
    // Stands outside the try block, so events also run after a message was dropped.
    platform::letPendingEventsRun();
}

void Alg::AddMsgBoxMelding(const Variant& meldTxt1, const Variant& meldTxt2,
                           const Variant& soortBox, bool startpunt, int32_t kleur,
                           bool msgBoxMelding) {
    Reports{nullptr, this}.AddMsgBoxMelding(meldTxt1, meldTxt2, soortBox, startpunt, kleur,
                                            msgBoxMelding);
}

Variant Alg::AddMsgBoxMeldingJN(const Variant& meldTxt1, const Variant& meldTxt2,
                                const Variant& soortBox, bool startpunt, int32_t kleur) {
    return Reports{nullptr, this}.AddMsgBoxMeldingJN(meldTxt1, meldTxt2, soortBox, startpunt,
                                                     kleur);
}

void Alg::SetBackColor(const Variant& backColorText, const Variant& backColorMain,
                       const Variant& extMarge) {
    geometry_.setMarge(extMarge.toInteger());
    BackColorMain = backColorMain.toLong();
    BackColorText = backColorText.toLong();
    tellWindowChanged();
}

void Alg::Reposition(const Variant& requestedHeight, const Variant& position, bool parmSetFocus) {
    geometry_.Reposition(requestedHeight, position);
    // The face hears of the new place before the focus is asked for.
    tellWindowChanged();
    if (parmSetFocus && takeFocus) {
        try {
            takeFocus();
        } catch (...) {
            // A window that cannot take the focus is still placed.
        }
    }
}

void Alg::AfdrukkenMeldingen() {
    platform::printer().printText(log_.printableText());
}

void Alg::tellWindowChanged() {
    if (windowChanged)
        windowChanged();
}

Alg& alg() {
    std::unique_ptr<Alg>& window = current();
    if (!window) {
        window = std::make_unique<Alg>();
        // The window is already in its slot when the load runs, so a call to alg() from there
        // would find it instead of creating a second one.
        window->onLoad();
    }
    return *window;
}

void resetAlg() {
    // Destroys the window, so references that alg() gave out on this thread must not be used
    // afterwards.
    current().reset();
}

}  // namespace quandrel::messages
