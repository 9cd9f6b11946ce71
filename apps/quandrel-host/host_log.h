// The host's log view: every box of the component and every batch's summary as a line, so
// nothing is lost when a box is closed. Failures stand in red, warnings in dark orange. Its
// context menu (and keys while it has the focus) copies the selected lines (all lines when
// none is selected), selects all, saves the log as a text file, and clears it.
#pragma once

#include <QListWidget>

namespace quandrel::apps {

class HostLog : public QListWidget {
    Q_OBJECT

  public:
    enum class Kind { Info, Warning, Failure };

    explicit HostLog(QWidget* parent = nullptr);

    // Adds a line at the end (line breaks of a box's prompt become " - ") and shows it.
    void add(const QString& text, Kind kind = Kind::Info);

    // The lines, one to a line of text: the selected ones, or all when none is selected.
    QString text() const;
    // Writes every line to `path` as UTF-8 text; false, with a box saying why, when it cannot.
    bool saveTo(const QString& path);

    static QColor colourOf(Kind kind);

  public slots:
    void copy();
    // Asks for a file name (through the file dialog service) and saves there.
    void saveAs();

  private:
    QAction* addCommand(const QString& text, const QString& name, const QKeySequence& keys);
};

}  // namespace quandrel::apps
