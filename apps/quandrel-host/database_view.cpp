/*
 * Shows one database in two ways: its schema, as a table list and a diagram, read through the
 * handle the host opened, and the rows of one table, read through a Qt SQL connection of the
 * view's own. setDatabase replaces that connection and its model and then calls refresh, which
 * fills the list, the diagram and the table choice and ends in browse, which loads the rows. A
 * proxy between the model and the grid sorts and filters. model_ is null as long as there is no
 * connection, and the methods that read rows or count them check for that.
 */
#include "database_view.h"

#include <QComboBox>
#include <QDataStream>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolBar>
#include <QUuid>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "browser_connection.h"
#include "common/failure.h"
#include "hosting/schema_diagram.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/services.h"
#include "saved_file.h"

namespace quandrel::apps {

// Qt keeps its SQL connections in one registry for the whole process, where adding a name that is
// in use replaces the earlier connection; the UUID keeps two views apart. The widgets start
// without a parent and get one from the splitter, tabs, scroll area and layouts they are put in.
DatabaseView::DatabaseView(QWidget* parent)
    : QWidget(parent),
      connection_(QStringLiteral("database-view-") + QUuid::createUuid().toString()),
      splitter_(new QSplitter(Qt::Vertical)),
      tables_(new QTableWidget(0, 2)),
      pages_(new QTabWidget),
      diagramArea_(new QScrollArea),
      diagram_(new QSvgWidget),
      browsedTable_(new QComboBox),
      filter_(new QLineEdit),
      rows_(new QTableView),
      rowCount_(new QLabel),
      proxy_(new QSortFilterProxyModel(this)) {
    tables_->setObjectName(QStringLiteral("tabellen"));
    browsedTable_->setObjectName(QStringLiteral("bladerTabel"));
    filter_->setObjectName(QStringLiteral("filter"));
    rows_->setObjectName(QStringLiteral("rijen"));
    rowCount_->setObjectName(QStringLiteral("rijenTeller"));
    tables_->setHorizontalHeaderLabels({QStringLiteral("Tabel"), QStringLiteral("Rijen")});
    tables_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tables_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tables_->verticalHeader()->hide();
    // The counts always whole; the names take the rest.
    tables_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tables_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Tab leaves a table for the next part of the window; the arrows move between cells.
    tables_->setTabKeyNavigation(false);
    rows_->setTabKeyNavigation(false);

    filter_->setPlaceholderText(QStringLiteral("Filter op tekst in elke kolom"));
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // Column -1 makes the proxy accept a row when any of its columns matches.
    proxy_->setFilterKeyColumn(-1);
    // The filter is matched by Qt on the rows read, never handed to the database as SQL.
    connect(filter_, &QLineEdit::textChanged, proxy_, &QSortFilterProxyModel::setFilterFixedString);
    // Connected after the proxy's own slot, because slots run in the order of connecting: the
    // proxy has filtered by the time the count is read.
    connect(filter_, &QLineEdit::textChanged, this, &DatabaseView::showRowCount);
    rows_->setModel(proxy_);
    rows_->setSortingEnabled(true);
    rows_->sortByColumn(0, Qt::AscendingOrder);  // by Id, the order they were stored in
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(browsedTable_, &QComboBox::currentTextChanged, this, &DatabaseView::browse);
    // A click only changes the choice in the combo box, whose signal then loads the rows, so both
    // ways of choosing share one path. A click on the table already browsed changes nothing and
    // loads nothing.
    connect(tables_, &QTableWidget::cellClicked, this,
            [this](int row, int) { browsedTable_->setCurrentText(tables_->item(row, 0)->text()); });

    auto* browser = new QWidget;
    auto* browserLayout = new QVBoxLayout(browser);
    browserLayout->addWidget(browsedTable_);
    browserLayout->addWidget(filter_);
    browserLayout->addWidget(rows_);
    browserLayout->addWidget(rowCount_);
    // At its own size, scrolled: a diagram squeezed into the dock cannot be read.
    diagramArea_->setWidget(diagram_);
    pages_->addTab(diagramPage(), QStringLiteral("Diagram"));
    pages_->addTab(browser, QStringLiteral("Gegevens"));
    pages_->setUsesScrollButtons(false);  // two tabs: their names fit
    // Tab stops at the tab bar in its place; the tab widget, standing later in the chain,
    // would hand the focus to it once more.
    pages_->setFocusPolicy(Qt::NoFocus);
    pages_->findChild<QTabBar*>()->setFocusPolicy(Qt::TabFocus);
    splitter_->addWidget(tables_);
    splitter_->addWidget(pages_);
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 2);
    // A handle wide enough to take with the mouse, and no part pushed out of sight.
    splitter_->setHandleWidth(8);
    splitter_->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}

// Each command is a single action that stands on the toolbar and is also added to the view itself.
// With the shortcut context that includes children, its keys then work wherever the focus is
// inside the view, not just on the toolbar.
QWidget* DatabaseView::diagramPage() {
    auto* tools = new QToolBar;
    tools->setObjectName(QStringLiteral("diagramKnoppen"));
    const auto command = [this, tools](const QString& text, const QString& name,
                                       const QKeySequence& keys) {
        QAction* made = tools->addAction(text);
        made->setObjectName(name);
        made->setShortcut(keys);
        made->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(made);
        return made;
    };
    connect(command(QStringLiteral("Inzoomen"), QStringLiteral("Inzoomen"), QKeySequence::ZoomIn),
            &QAction::triggered, this, [this] { setZoom(zoom_ * kZoomStep); });
    connect(
        command(QStringLiteral("Uitzoomen"), QStringLiteral("Uitzoomen"), QKeySequence::ZoomOut),
        &QAction::triggered, this, [this] { setZoom(zoom_ / kZoomStep); });
    connect(command(QStringLiteral("Ware grootte"), QStringLiteral("WareGrootte"),
                    QKeySequence(Qt::CTRL | Qt::Key_0)),
            &QAction::triggered, this, [this] { setZoom(1.0); });
    connect(command(QStringLiteral("Opslaan als SVG..."), QStringLiteral("DiagramOpslaan"), {}),
            &QAction::triggered, this, &DatabaseView::exportDiagram);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tools);
    layout->addWidget(diagramArea_);
    return page;
}

void DatabaseView::setZoom(double zoom) {
    // The zoom is kept even when there is no valid diagram to resize, and refresh applies it after
    // loading one. Six steps in from 1.0 give about 3.81; the seventh would give 4.77 and stops at
    // 4.0, so one step out from there gives 3.2.
    zoom_ = std::clamp(zoom, kSmallestZoom, kLargestZoom);
    if (diagram_->renderer()->isValid())
        diagram_->resize(diagram_->renderer()->defaultSize() * zoom_);
}

// Writes the SVG text as it was drawn, so the zoom has no influence on the file. svg_ is empty
// before the first drawing and after one that failed.
bool DatabaseView::saveDiagramAs(const QString& path) {
    if (svg_.isEmpty()) {
        platform::messageBox("Er is nog geen diagram: open eerst een database.",
                             platform::box::kExclamation, "Diagram opslaan");
        return false;
    }
    return saveWhole(path, svg_, "Het diagram", "Diagram opslaan");
}

void DatabaseView::exportDiagram() {
    if (const auto path =
            askSavePath("Diagram opslaan", "SVG-afbeeldingen (*.svg)|*.svg", "diagram.svg"))
        saveDiagramAs(*path);
}

QList<QWidget*> DatabaseView::tabOrder() const {
    // The pages' tab bar itself, not the tab widget that hands its focus on to it.
    return {tables_, pages_->findChild<QTabBar*>(), diagramArea_, browsedTable_, filter_, rows_};
}

// The proxy counts the rows that pass the filter, the model the rows read: a filter that leaves 3
// of 120 shows "3 van 120 rijen".
void DatabaseView::showRowCount() {
    rowCount_->setText(
        model_ ? QStringLiteral("%1 van %2 rijen").arg(proxy_->rowCount()).arg(model_->rowCount())
               : QString());
}

void DatabaseView::setTablesBeside(bool beside) {
    splitter_->setOrientation(beside ? Qt::Horizontal : Qt::Vertical);
}

// The splitter's state is wrapped in a data stream so that restoreLayout has a status to test:
// reading from an empty array ends in an error there, not in a state to apply.
QByteArray DatabaseView::saveLayout() const {
    QByteArray layout;
    QDataStream out(&layout, QIODevice::WriteOnly);
    out << splitter_->saveState();
    return layout;
}

void DatabaseView::restoreLayout(const QByteArray& layout) {
    QDataStream in(layout);
    QByteArray splitter;
    in >> splitter;
    if (in.status() != QDataStream::Ok)
        return;  // nothing kept yet, or kept by another version: the layout as made
    splitter_->restoreState(splitter);
}

// The model has no parent, so nothing else deletes it. The proxy is a child and is destroyed
// later, by the base class, so it can still be detached here.
DatabaseView::~DatabaseView() {
    closeConnection();
}

// The order counts: the proxy lets go of the model, then the model goes with the connection handle
// and query it holds, and only then is the name removed, since Qt complains about removing a
// connection still in use. Without a model or a connection it does nothing, so it may be called
// again.
void DatabaseView::closeConnection() {
    proxy_->setSourceModel(nullptr);
    delete model_;
    model_ = nullptr;
    if (QSqlDatabase::contains(connection_)) {
        // `false` asks for the connection without opening it. The handle is a temporary, gone
        // before the next line removes the name.
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

void DatabaseView::setDatabase(const OpenedDatabase& opened, const QString& location) {
    opened_ = opened;
    openConnection(location);
    refresh();
}

void DatabaseView::openConnection(const QString& location) {
    // First, because the new connection takes the same name as the old one.
    closeConnection();
    QSqlDatabase database;
    try {
        database = addBrowserConnection(location, connection_);
    } catch (const Failure& f) {
        // The reason stands where the count would. model_ stays null, so the browse at the end of
        // refresh returns before it could write over it.
        rowCount_->setText(QString::fromStdString(f.description()));
        return;
    }
    database.open();
    model_ = new QSqlTableModel(nullptr, database);
    // With manual submit the model does not write a changed cell to the database of its own
    // accord.
    model_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    proxy_->setSourceModel(model_);
}

void DatabaseView::refresh() {
    if (!opened_.database)
        return;
    SchemaDiagram diagram;
    try {
        // Read into a local before any widget is touched, so a failure halfway leaves the list,
        // diagram and rows as they were.
        diagram = readSchemaDiagram(*opened_.database);
    } catch (const Failure&) {
        return;  // the database is out of reach: the view keeps what it showed
    }
    tables_->setRowCount(static_cast<int>(diagram.tables.size()));
    const QString browsed = browsedTable_->currentText();
    // Clearing and refilling the combo box changes its current text, and each change would load a
    // table's rows. The signals stay blocked to the end of the method, which is why browse is
    // called by hand there, once.
    const QSignalBlocker quiet(browsedTable_);
    browsedTable_->clear();
    for (size_t i = 0; i < diagram.tables.size(); ++i) {
        const DiagramTable& table = diagram.tables[i];
        const QString name = QString::fromStdString(table.name);
        auto* nameItem = new QTableWidgetItem(name);
        if (table.head)
            nameItem->setToolTip(QStringLiteral("kop-tabel"));
        // The table widget takes the item over and deletes the one that stood in the cell.
        tables_->setItem(static_cast<int>(i), 0, nameItem);
        auto* rowsItem = new QTableWidgetItem(QString::number(table.rows));
        rowsItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tables_->setItem(static_cast<int>(i), 1, rowsItem);
        browsedTable_->addItem(name);
    }
    // Never squeezed below the longest name beside its count.
    auto* const view = static_cast<QAbstractItemView*>(tables_);
    QHeaderView* header = tables_->horizontalHeader();
    // Asked through the base class pointer because QTableView makes sizeHintForColumn protected.
    // Columns of 120 and 40, a scroll bar of 16 and a frame of 1 give 120 + 40 + 16 + 2 = 178.
    tables_->setMinimumWidth(std::max(view->sizeHintForColumn(0), header->sectionSizeHint(0)) +
                             std::max(view->sizeHintForColumn(1), header->sectionSizeHint(1)) +
                             tables_->verticalScrollBar()->sizeHint().width() +
                             2 * tables_->frameWidth());
    try {
        svg_ = QByteArray::fromStdString(diagramSvg(diagram));
        diagram_->load(svg_);
        // Sizes the new drawing at the zoom the user had, as its own size may differ from the last
        // one's.
        setZoom(zoom_);
    } catch (const std::runtime_error&) {
        // A diagram that cannot be drawn does not stop the rest: the rows below are still loaded,
        // and saving finds no diagram.
        svg_.clear();
    }
    // The table browsed before is taken up again, or the first one when it is gone. With no tables
    // at all the text stays empty and browse returns at once.
    const int again = browsedTable_->findText(browsed);
    browsedTable_->setCurrentIndex(again >= 0 ? again : 0);
    browse(browsedTable_->currentText());
}

void DatabaseView::browse(const QString& table) {
    if (!model_ || table.isEmpty())
        return;
    model_->setTable(table);  // the driver quotes the name
    model_->select();
    // The model may read a large result in batches. Sorting, filtering and counting see only what
    // has been read, so everything is fetched before the count is shown.
    while (model_->canFetchMore())
        model_->fetchMore();
    rows_->resizeColumnsToContents();  // each header readable, and what stands under it
    showRowCount();
}

}  // namespace quandrel::apps
