// The host's Database view, beside the upload control: the tables with their rows, the diagram
// of the schema (drawn by Graphviz, shown through Qt SVG) and a read-only browser of any
// table's rows (Qt SQL on a connection of its own that can only read), sorted by a click on a
// column and filtered by a text typed above it. The host has it read the database again after
// every file.
#pragma once

#include <QString>
#include <QWidget>

#include "common/database_location.h"

class QComboBox;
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

    // The splitter's place and the tables' column widths, to keep between sessions.
    QByteArray saveLayout() const;
    void restoreLayout(const QByteArray& layout);

    QTableWidget* tables() const { return tables_; }
    QSvgWidget* diagram() const { return diagram_; }
    QComboBox* browsedTable() const { return browsedTable_; }
    QLineEdit* filter() const { return filter_; }
    QTableView* rows() const { return rows_; }
    // The diagram's SVG text as last drawn; empty before a database is open.
    const QByteArray& svg() const { return svg_; }

  public slots:
    void refresh();

  private slots:
    void browse(const QString& table);

  private:
    void openConnection(const QString& location);
    // Lets go of the browser's model and its connection.
    void closeConnection();

    OpenedDatabase opened_;
    QString connection_;
    QSplitter* splitter_;
    QTableWidget* tables_;
    QSvgWidget* diagram_;
    QComboBox* browsedTable_;
    QLineEdit* filter_;
    QTableView* rows_;
    QSqlTableModel* model_ = nullptr;
    QSortFilterProxyModel* proxy_;
    QByteArray svg_;
};

}  // namespace quandrel::apps
