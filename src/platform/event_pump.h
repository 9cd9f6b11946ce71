// "Let pending window events run": the component calls this while it works, so that a host
// with a user interface stays live. Outside a user interface it does nothing.
#pragma once

#include "common/export.h"

namespace quandrel::platform {

class QUANDREL_EXPORT EventPump {
  public:
    virtual ~EventPump() = default;
    virtual void processPendingEvents() = 0;
};

// Runs the installed pump (services.h); a no-op when none is installed.
QUANDREL_EXPORT void letPendingEventsRun();

}  // namespace quandrel::platform
