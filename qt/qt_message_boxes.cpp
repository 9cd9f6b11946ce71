/*
 * Shows a modal message box described by a numeric code and returns the answer as a number. show()
 * has iconOf and buttonsOf each decode their part of the code, runs the box, and lets answerOf
 * number the pressed button.
 */
#include "qt_message_boxes.h"

namespace quandrel::qt {

QMessageBox::Icon QtMessageBoxes::iconOf(int32_t code) {
    // The mask keeps only the icon's bits, so the button set cannot disturb the match: 0x24 is
    // looked up as 0x20.
    switch (code & 0x70) {
        case platform::box::kCritical:
            return QMessageBox::Critical;
        case platform::box::kQuestion:
            return QMessageBox::Question;
        case platform::box::kExclamation:
            return QMessageBox::Warning;
        case platform::box::kInformation:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

// A set outside 1 to 5 falls back to a lone Ok, so the box still has a button to answer with.
QMessageBox::StandardButtons QtMessageBoxes::buttonsOf(int32_t code) {
    switch (platform::box::buttonsOf(code)) {
        case 1:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case 2:
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case 3:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case 4:
            return QMessageBox::Yes | QMessageBox::No;
        case 5:
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            return QMessageBox::Ok;
    }
}

int32_t QtMessageBoxes::answerOf(QMessageBox::StandardButton button) {
    switch (button) {
        case QMessageBox::Ok:
            return 1;
        case QMessageBox::Cancel:
            return 2;
        case QMessageBox::Abort:
            return 3;
        case QMessageBox::Retry:
            return 4;
        case QMessageBox::Ignore:
            return 5;
        case QMessageBox::Yes:
            return 6;
        case QMessageBox::No:
            return 7;
        default:
            return 2;  // closed without a button: as Cancel
    }
}

int32_t QtMessageBoxes::show(const platform::MessageBoxRequest& request) {
    // Only an absent title gets the default; one that is present but empty stays empty.
    QMessageBox box(iconOf(request.code),
                    QString::fromStdString(request.title.value_or(platform::kDefaultBoxTitle)),
                    QString::fromStdString(request.prompt), buttonsOf(request.code), parent_);
    // exec() returns the button's enum value as an int, which holds for the cast because the box
    // has standard buttons only.
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    return answerOf(pressed);
}

}  // namespace quandrel::qt
