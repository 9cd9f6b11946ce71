// Qt's own texts (dialog buttons, the file dialog) in Dutch, the host's language.
#pragma once

#include <QCoreApplication>

namespace quandrel::apps {

// Loads Qt's Dutch translation (qtbase_nl from Qt's translations directory, Debian's
// qt6-translations-l10n) into the application and makes Dutch the default locale. False when
// the translation is not installed: Qt's texts then stay English.
bool installQtTranslations(QCoreApplication& application);

}  // namespace quandrel::apps
