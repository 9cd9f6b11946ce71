#include "host_log.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSaveFile>

#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/services.h"

namespace quandrel::apps {

HostLog::HostLog(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("hostLog"));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(addCommand(QStringLiteral("&Kopiëren"), QStringLiteral("LogboekKopieren"),
                       QKeySequence::Copy),
            &QAction::triggered, this, &HostLog::copy);
    connect(addCommand(QStringLiteral("Alles &selecteren"),
                       QStringLiteral("LogboekAllesSelecteren"), QKeySequence::SelectAll),
            &QAction::triggered, this, &QListWidget::selectAll);
    connect(addCommand(QStringLiteral("&Opslaan als..."), QStringLiteral("LogboekOpslaan"),
                       QKeySequence::Save),
            &QAction::triggered, this, &HostLog::saveAs);
    connect(addCommand(QStringLiteral("&Wissen"), QStringLiteral("LogboekWissen"), {}),
            &QAction::triggered, this, &QListWidget::clear);
}

QAction* HostLog::addCommand(const QString& text, const QString& name, const QKeySequence& keys) {
    auto* command = new QAction(text, this);
    command->setObjectName(name);
    command->setShortcut(keys);
    // The keys act while the log has the focus; elsewhere they are the other widgets' own.
    command->setShortcutContext(Qt::WidgetShortcut);
    addAction(command);
    return command;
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

QString HostLog::text() const {
    const bool selectedOnly = !selectedItems().isEmpty();
    QString lines;
    for (int i = 0; i < count(); ++i) {
        if (!selectedOnly || item(i)->isSelected())
            lines += item(i)->text() + QLatin1Char('\n');
    }
    return lines;
}

void HostLog::copy() {
    QGuiApplication::clipboard()->setText(text());
}

bool HostLog::saveTo(const QString& path) {
    QString lines;
    for (int i = 0; i < count(); ++i)
        lines += item(i)->text() + QLatin1Char('\n');
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(lines.toUtf8()) >= 0 && file.commit())
        return true;
    platform::messageBox("Het logboek is niet opgeslagen in " + path.toStdString() + ": " +
                             file.errorString().toStdString() + ". Kies een andere map of naam.",
                         platform::box::kExclamation, "Logboek opslaan");
    return false;
}

void HostLog::saveAs() {
    platform::FileDialogProperties properties;
    properties.dialogTitle = "Logboek opslaan";
    properties.filter = "Tekstbestanden (*.txt)|*.txt|Alle bestanden (*)|*";
    properties.fileName = "logboek.txt";
    properties.flags = platform::dialogflags::kOverwritePrompt;
    if (const auto path =
            platform::fileDialogService().show(platform::FileDialogKind::Save, properties))
        saveTo(QString::fromStdString(*path));
}

}  // namespace quandrel::apps
