// The host's log view: every box of the component and every batch's summary as a line, so
// nothing is lost when a box is closed. Failures stand in red, warnings in dark orange.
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

    static QColor colourOf(Kind kind);
};

}  // namespace quandrel::apps
