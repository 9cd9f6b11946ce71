#include "messages/alg.h"

#include <memory>

#include "common/text.h"
#include "platform/event_pump.h"
#include "platform/message_box.h"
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
    try {
        if (LogFileNumber > 0 && (LogFileCommandMode & kCopyToLogFile) != 0 && writeLogLine)
            writeLogLine(LogFileNumber, meldTxt.toText());
        log_.trimHead();
        const bool continuesLine = (fase.toLong() & kContinuesLine) != 0;
        std::string piece = meldTxt.toText();
        if (!continuesLine)
            piece += kCrLf;
        if (startpunt)
            log_.prepend(piece, kleur);
        else
            log_.append(piece, kleur);
    } catch (...) {
        // A message that cannot be logged is dropped; the caller is never troubled with it.
    }
    platform::letPendingEventsRun();
}

void Alg::AddMsgBoxMelding(const Variant& meldTxt1, const Variant& meldTxt2,
                           const Variant& soortBox, bool startpunt, int32_t kleur,
                           bool msgBoxMelding) {
    logTitled(meldTxt1, meldTxt2, startpunt, kleur);
    if (msgBoxMelding)
        showBox(meldTxt1, meldTxt2, soortBox.toLong());
}

Variant Alg::AddMsgBoxMeldingJN(const Variant& meldTxt1, const Variant& meldTxt2,
                                const Variant& soortBox, bool startpunt, int32_t kleur) {
    logTitled(meldTxt1, meldTxt2, startpunt, kleur);
    const int32_t answer = showBox(meldTxt1, meldTxt2, soortBox.toLong() | platform::box::kYesNo);
    platform::letPendingEventsRun();
    return Variant(answer);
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

void Alg::logTitled(const Variant& meldTxt1, const Variant& meldTxt2, bool startpunt,
                    int32_t kleur) {
    const Variant phase(int16_t(0));
    if (meldTxt2.looseEquals(Variant(""))) {
        AddMelding(meldTxt1, phase, startpunt, kleur);
    } else {
        AddMelding(Variant(meldTxt2.toText() + std::string(kCrLf) + meldTxt1.toText()), phase,
                   startpunt, kleur);
    }
}

int32_t Alg::showBox(const Variant& meldTxt1, const Variant& meldTxt2, int32_t code) {
    return platform::messageBox(meldTxt1.toText(), code, meldTxt2.toText());
}

void Alg::tellWindowChanged() {
    if (windowChanged)
        windowChanged();
}

Alg& alg() {
    std::unique_ptr<Alg>& window = current();
    if (!window) {
        window = std::make_unique<Alg>();
        window->onLoad();
    }
    return *window;
}

void resetAlg() {
    current().reset();
}

}  // namespace quandrel::messages
