// Where the reports of a piece of work go: the boxes it shows and the lines it logs.
//
// Work that reports (the intake of a file and the store and database steps below it) is handed
// its reports and tells them, never the installed services directly. Left as they are, reports
// are the host's: boxes through the installed box service (platform/services.h) and lines in the
// messages window of this thread (alg.h), copied to its log file as its log mode says. A dry run
// hands its work reports of its own: a box service that keeps the boxes, and lines kept from the
// log file, so that nothing global changes while it runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/failure.h"
#include "common/variant.h"
#include "messages/alg.h"
#include "platform/message_box.h"

namespace quandrel::messages {

struct Reports {
    platform::MessageBoxService* boxes = nullptr;  // null: the installed box service
    Alg* window = nullptr;                         // null: this thread's window, alg()
    bool toLogFile = true;  // false: no line is copied to the window's log file

    // The boxes: as platform::messageBox and platform::failureBox, through `boxes`.
    int32_t messageBox(std::string prompt, int32_t code = 0,
                       std::optional<std::string> title = std::nullopt, std::string helpFile = {},
                       int32_t helpContext = 0) const;
    int32_t failureBox(const FailureRecord& failure, std::string prompt, int32_t code,
                       std::optional<std::string> title) const;

    // The lines, and the boxes that are logged: as the window's methods of the same names (alg.h).
    void AddMelding(const Variant& meldTxt, const Variant& fase, bool startpunt,
                    int32_t kleur) const;
    void AddMsgBoxMelding(const Variant& meldTxt1, const Variant& meldTxt2, const Variant& soortBox,
                          bool startpunt, int32_t kleur, bool msgBoxMelding) const;
    Variant AddMsgBoxMeldingJN(const Variant& meldTxt1, const Variant& meldTxt2,
                               const Variant& soortBox, bool startpunt, int32_t kleur) const;

  private:
    Alg& log() const;
    int32_t show(platform::MessageBoxRequest request) const;
};

}  // namespace quandrel::messages
