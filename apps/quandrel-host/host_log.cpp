#include "host_log.h"

#include <QDateTime>
#include <QRegularExpression>

namespace quandrel::apps {

HostLog::HostLog(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("hostLog"));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
}

QColor HostLog::colourOf(Kind kind) {
    switch (kind) {
        case Kind::Failure:
            return {192, 0, 0};
        case Kind::Warning:
            return {176, 96, 0};
        case Kind::Info:
            break;
    }
    return {};
}

void HostLog::add(const QString& text, Kind kind) {
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString line = text.trimmed();
    line.replace(breaks, QStringLiteral(" - "));
    auto* item = new QListWidgetItem(
        QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss  ")) + line, this);
    if (kind != Kind::Info)
        item->setForeground(colourOf(kind));
    scrollToItem(item);
}

}  // namespace quandrel::apps
