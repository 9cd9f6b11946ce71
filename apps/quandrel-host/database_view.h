// The host's Database view, beside the upload control: the tables with their rows, the diagram
// of the schema (drawn by Graphviz, shown through Qt SVG) and a read-only browser of any
// table's rows (Qt SQL on a connection of its own that can only read), sorted by a click on a
// column and filtered by a text typed above it, with the count of rows shown ("n van m rijen").
// The diagram can be zoomed and saved as SVG. The host has it read the database again after
// every file.
#pragma once

#include <QString>
#include <QWidget>

#include "hosting/database_location.h"

class QComboBox;
class QLabel;
class QScrollArea;
class QTabWidget;
class QLineEdit;
class QSortFilterProxyModel;
class QSqlTableModel;
class QSvgWidget;
class QTableView;
class QSplitter;
class QTableWidget;

namespace quandrel::apps {

class DatabaseView : public QWidget {
    Q_OBJECT

  public:
    explicit DatabaseView(QWidget* parent = nullptr);
    ~DatabaseView() override;

    // The database the host opened, and its location (as openDatabase takes it) for the
    // browser's own connection.
    void setDatabase(const OpenedDatabase& opened, const QString& location);

    // The tables above the diagram and rows (for a view taller than wide), or beside them.
    void setTablesBeside(bool beside);

    // The splitter's place, to keep between sessions.
    QByteArray saveLayout() const;
    void restoreLayout(const QByteArray& layout);

    QTableWidget* tables() const { return tables_; }
    QSvgWidget* diagram() const { return diagram_; }
    QComboBox* browsedTable() const { return browsedTable_; }
    QLineEdit* filter() const { return filter_; }
    QTableView* rows() const { return rows_; }
    QLabel* rowCount() const { return rowCount_; }
    // The diagram's SVG text as last drawn; empty before a database is open.
    const QByteArray& svg() const { return svg_; }
    // The diagram drawn at `zoom` times its own size (within a sixteenth and four times).
    void setZoom(double zoom);
    double zoom() const { return zoom_; }
    // Writes the diagram's SVG to `path`; false, with a box saying why, when it cannot.
    bool saveDiagramAs(const QString& path);
    // The parts Tab goes through, in order.
    QList<QWidget*> tabOrder() const;

  public slots:
    void refresh();

  private slots:
    void browse(const QString& table);
    // Asks for a file name (through the file dialog service) and saves the diagram there.
    void exportDiagram();
    void showRowCount();

  private:
    static constexpr double kZoomStep = 1.25;
    static constexpr double kSmallestZoom = 1.0 / 16;
    static constexpr double kLargestZoom = 4.0;

    // The diagram with its zoom and save buttons above it.
    QWidget* diagramPage();
    void openConnection(const QString& location);
    // Lets go of the browser's model and its connection.
    void closeConnection();

    OpenedDatabase opened_;
    QString connection_;
    QSplitter* splitter_;
    QTableWidget* tables_;
    QTabWidget* pages_;
    QScrollArea* diagramArea_;
    QSvgWidget* diagram_;
    QComboBox* browsedTable_;
    QLineEdit* filter_;
    QTableView* rows_;
    QLabel* rowCount_;
    QSqlTableModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_;
    QByteArray svg_;
    double zoom_ = 1.0;
};

}  // namespace quandrel::apps
