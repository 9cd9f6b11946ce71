/*
 * Loads Qt's own Dutch texts for the application; the default locale is set before loading, so it
 * is Dutch even when that fails, and the application owns the translator as its parent.
 */
#include "host_translations.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quandrel::apps {

bool installQtTranslations(QCoreApplication& application) {
    const QLocale dutch(QLocale::Dutch, QLocale::Netherlands);
    QLocale::setDefault(dutch);
    auto* translator = new QTranslator(&application);
    if (!translator->load(dutch, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace quandrel::apps
