// Message boxes as Qt dialogs: the buttons and the icon come from the box's code, a box without
// a title of its own is titled "QuandrelOCX".
#pragma once

#include <QMessageBox>

#include "common/export.h"
#include "platform/message_box.h"

namespace quandrel::qt {

class QUANDREL_EXPORT QtMessageBoxes : public platform::MessageBoxService {
  public:
    explicit QtMessageBoxes(QWidget* parent = nullptr) : parent_(parent) {}
    int32_t show(const platform::MessageBoxRequest& request) override;

    // The pieces of a box, for tests and for hosts that build their own dialogs.
    static QMessageBox::Icon iconOf(int32_t code);
    static QMessageBox::StandardButtons buttonsOf(int32_t code);
    static int32_t answerOf(QMessageBox::StandardButton button);

  private:
    QWidget* parent_;
};

}  // namespace quandrel::qt
