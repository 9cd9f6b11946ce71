// Lets pending Qt events run while the component works, so the window stays live.
#pragma once

#include <QCoreApplication>

#include "common/export.h"
#include "platform/event_pump.h"

namespace quandrel::qt {

class QUANDREL_EXPORT QtEventPump : public platform::EventPump {
  public:
    void processPendingEvents() override { QCoreApplication::processEvents(); }
};

}  // namespace quandrel::qt
