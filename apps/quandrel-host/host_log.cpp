/*
 * Keeps the log as a list of single lines, each with the time it was added. Lines come in through
 * add; text gathers them again for the clipboard, and saveTo writes them to a file. The commands
 * made in the constructor are actions of the widget itself, which gives them both their place in
 * the context menu and their keys.
 */
#include "host_log.h"

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QRegularExpression>

#include "saved_file.h"

namespace quandrel::apps {

HostLog::HostLog(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("hostLog"));
    // Lets the view measure one entry for all; this holds because add turns each text into a
    // single line.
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

// Info gives an invalid colour, which add does not apply, so those lines keep the list's own text
// colour.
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
    // A run of line breaks with the blanks around it becomes one separator: "A \r\n\r\n B" turns
    // into "A - B". Trimming first keeps a separator from standing at either end.
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString line = text.trimmed();
    line.replace(breaks, QStringLiteral(" - "));
    // Made with the list as its parent, the item appends itself; no addItem is needed.
    auto* item = new QListWidgetItem(
        QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss  ")) + line, this);
    if (kind != Kind::Info)
        item->setForeground(colourOf(kind));
    scrollToItem(item);
}

QString HostLog::text() const {
    const bool selectedOnly = !selectedItems().isEmpty();
    QString lines;
    // Walks the list by index because selectedItems promises no order; the copied lines stay in
    // the order of the log.
    for (int i = 0; i < count(); ++i) {
        if (!selectedOnly || item(i)->isSelected())
            lines += item(i)->text() + QLatin1Char('\n');
    }
    return lines;
}

void HostLog::copy() {
    QGuiApplication::clipboard()->setText(text());
}

// Goes through all entries instead of calling text, which would leave out the unselected ones when
// there is a selection.
bool HostLog::saveTo(const QString& path) {
    QString lines;
    for (int i = 0; i < count(); ++i)
        lines += item(i)->text() + QLatin1Char('\n');
    return saveWhole(path, lines.toUtf8(), "Het logboek", "Logboek opslaan");
}

void HostLog::saveAs() {
    if (const auto path = askSavePath(
            "Logboek opslaan", "Tekstbestanden (*.txt)|*.txt|Alle bestanden (*)|*", "logboek.txt"))
        saveTo(*path);
}

}  // namespace quandrel::apps
