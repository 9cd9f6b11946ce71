/*
 * Sends boxes and log lines to the targets set in the Reports fields, or to this thread's
 * installed ones where those are null. Both box calls build a request and meet in show(), while
 * the logging calls meet in AddMelding, which adds `toLogFile`. Targets are looked up at every
 * call, so changing `boxes` or `window` affects the next report.
 */
#include "messages/reports.h"

#include <utility>

#include "common/text.h"
#include "platform/event_pump.h"
#include "platform/services.h"

namespace quandrel::messages {

int32_t Reports::messageBox(std::string prompt, int32_t code, std::optional<std::string> title,
                            std::string helpFile, int32_t helpContext) const {
    return show({std::move(prompt), code, std::move(title), std::move(helpFile), helpContext});
}

int32_t Reports::failureBox(const FailureRecord& failure, std::string prompt, int32_t code,
                            std::optional<std::string> title) const {
    // The empty help file and 0 context hold their places, because the braces fill the request's
    // fields in order and `failure` comes last.
    return show({std::move(prompt), code, std::move(title), {}, 0, failure});
}

void Reports::AddMelding(const Variant& meldTxt, const Variant& fase, bool startpunt,
                         int32_t kleur) const {
    log().addLine(meldTxt, fase, startpunt, kleur, toLogFile);
}

void Reports::AddMsgBoxMelding(const Variant& meldTxt1, const Variant& meldTxt2,
                               const Variant& soortBox, bool startpunt, int32_t kleur,
                               bool msgBoxMelding) const {
    const Variant phase(int16_t(0));
    if (meldTxt2.looseEquals(Variant(""))) {
        AddMelding(meldTxt1, phase, startpunt, kleur);
    } else {
        // The second text, which is also the box title, becomes the first line of the entry.
        AddMelding(Variant(meldTxt2.toText() + std::string(kCrLf) + meldTxt1.toText()), phase,
                   startpunt, kleur);
    }
    if (msgBoxMelding)
        messageBox(meldTxt1.toText(), soortBox.toLong(), meldTxt2.toText());
}

Variant Reports::AddMsgBoxMeldingJN(const Variant& meldTxt1, const Variant& meldTxt2,
                                    const Variant& soortBox, bool startpunt, int32_t kleur) const {
    // Logs only: with false no box appears here, so the empty box code goes unread and the
    // question is shown once, below.
    AddMsgBoxMelding(meldTxt1, meldTxt2, Variant(), startpunt, kleur, false);
    const int32_t answer =
        messageBox(meldTxt1.toText(), soortBox.toLong() | platform::box::kYesNo, meldTxt2.toText());
    platform::letPendingEventsRun();
    return Variant(answer);
}

Alg& Reports::log() const {
    return window ? *window : alg();
}

int32_t Reports::show(platform::MessageBoxRequest request) const {
    return (boxes ? *boxes : platform::messageBoxService()).show(request);
}

}  // namespace quandrel::messages
