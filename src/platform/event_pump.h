// "Let pending window events run": the component calls this while it works, so that a host
// with a user interface stays live. Outside a user interface it does nothing.
#pragma once

namespace quandrel::platform {

class EventPump {
  public:
    virtual ~EventPump() = default;
    virtual void processPendingEvents() = 0;
};

// Runs the installed pump (services.h); a no-op when none is installed.
void letPendingEventsRun();

}  // namespace quandrel::platform
