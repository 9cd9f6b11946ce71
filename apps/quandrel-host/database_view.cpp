#include "database_view.h"

#include <QComboBox>
#include <QDataStream>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>
#include <stdexcept>

#include "common/failure.h"
#include "common/schema_diagram.h"

namespace quandrel::apps {

DatabaseView::DatabaseView(QWidget* parent)
    : QWidget(parent),
      connection_(QStringLiteral("database-view-") + QUuid::createUuid().toString()),
      splitter_(new QSplitter),
      tables_(new QTableWidget(0, 2)),
      diagram_(new QSvgWidget),
      browsedTable_(new QComboBox),
      filter_(new QLineEdit),
      rows_(new QTableView),
      proxy_(new QSortFilterProxyModel(this)) {
    tables_->setHorizontalHeaderLabels({QStringLiteral("Tabel"), QStringLiteral("Rijen")});
    tables_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tables_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tables_->verticalHeader()->hide();
    tables_->horizontalHeader()->setStretchLastSection(true);

    filter_->setPlaceholderText(QStringLiteral("Filter op tekst in elke kolom"));
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
    proxy_->setFilterKeyColumn(-1);
    // The filter is matched by Qt on the rows read, never handed to the database as SQL.
    connect(filter_, &QLineEdit::textChanged, proxy_, &QSortFilterProxyModel::setFilterFixedString);
    rows_->setModel(proxy_);
    rows_->setSortingEnabled(true);
    rows_->sortByColumn(0, Qt::AscendingOrder);  // by Id, the order they were stored in
    rows_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(browsedTable_, &QComboBox::currentTextChanged, this, &DatabaseView::browse);
    connect(tables_, &QTableWidget::cellClicked, this,
            [this](int row, int) { browsedTable_->setCurrentText(tables_->item(row, 0)->text()); });

    auto* browser = new QWidget;
    auto* browserLayout = new QVBoxLayout(browser);
    browserLayout->addWidget(browsedTable_);
    browserLayout->addWidget(filter_);
    browserLayout->addWidget(rows_);
    auto* pages = new QTabWidget;
    // At its own size, scrolled: a diagram squeezed into the dock cannot be read.
    auto* diagramArea = new QScrollArea;
    diagramArea->setWidget(diagram_);
    pages->addTab(diagramArea, QStringLiteral("Diagram"));
    pages->addTab(browser, QStringLiteral("Gegevens"));
    splitter_->addWidget(tables_);
    splitter_->addWidget(pages);
    splitter_->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);
}

QByteArray DatabaseView::saveLayout() const {
    QByteArray layout;
    QDataStream out(&layout, QIODevice::WriteOnly);
    out << splitter_->saveState() << tables_->horizontalHeader()->saveState();
    return layout;
}

void DatabaseView::restoreLayout(const QByteArray& layout) {
    QDataStream in(layout);
    QByteArray splitter, columns;
    in >> splitter >> columns;
    if (in.status() != QDataStream::Ok)
        return;  // nothing kept yet, or kept by another version: the layout as made
    splitter_->restoreState(splitter);
    tables_->horizontalHeader()->restoreState(columns);
}

DatabaseView::~DatabaseView() {
    closeConnection();
}

void DatabaseView::closeConnection() {
    proxy_->setSourceModel(nullptr);
    delete model_;
    model_ = nullptr;
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

void DatabaseView::setDatabase(const OpenedDatabase& opened, const QString& location) {
    opened_ = opened;
    openConnection(location);
    refresh();
}

// A connection of the browser's own, that can only read: an SQLite file opened read-only, a
// PostgreSQL session whose transactions are read-only. The password comes from libpq's
// PGPASSWORD or ~/.pgpass, as for the host's own connection.
void DatabaseView::openConnection(const QString& location) {
    closeConnection();
    QSqlDatabase database;
    if (location.startsWith(QStringLiteral("postgresql://")) ||
        location.startsWith(QStringLiteral("postgres://"))) {
        const QUrl url(location);
        database = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
        database.setHostName(url.host());
        if (url.port() > 0)
            database.setPort(url.port());
        database.setUserName(url.userName());
        database.setDatabaseName(url.path().mid(1));
        database.setConnectOptions(QStringLiteral("options='-c default_transaction_read_only=on'"));
    } else {
        QString path = location;
        if (path.startsWith(QStringLiteral("sqlite:")))
            path = path.mid(7);
        database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        database.setDatabaseName(path);
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    }
    database.open();
    model_ = new QSqlTableModel(nullptr, database);
    model_->setEditStrategy(QSqlTableModel::OnManualSubmit);
    proxy_->setSourceModel(model_);
}

void DatabaseView::refresh() {
    if (!opened_.database)
        return;
    SchemaDiagram diagram;
    try {
        diagram = readSchemaDiagram(*opened_.database);
    } catch (const Failure&) {
        return;  // the database is out of reach: the view keeps what it showed
    }
    tables_->setRowCount(static_cast<int>(diagram.tables.size()));
    const QString browsed = browsedTable_->currentText();
    const QSignalBlocker quiet(browsedTable_);
    browsedTable_->clear();
    for (size_t i = 0; i < diagram.tables.size(); ++i) {
        const DiagramTable& table = diagram.tables[i];
        const QString name = QString::fromStdString(table.name);
        auto* nameItem = new QTableWidgetItem(name);
        if (table.head)
            nameItem->setToolTip(QStringLiteral("kop-tabel"));
        tables_->setItem(static_cast<int>(i), 0, nameItem);
        auto* rowsItem = new QTableWidgetItem(QString::number(table.rows));
        rowsItem->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tables_->setItem(static_cast<int>(i), 1, rowsItem);
        browsedTable_->addItem(name);
    }
    try {
        svg_ = QByteArray::fromStdString(diagramSvg(diagram));
        diagram_->load(svg_);
        diagram_->resize(diagram_->renderer()->defaultSize());
    } catch (const std::runtime_error&) {
        svg_.clear();
    }
    const int again = browsedTable_->findText(browsed);
    browsedTable_->setCurrentIndex(again >= 0 ? again : 0);
    browse(browsedTable_->currentText());
}

void DatabaseView::browse(const QString& table) {
    if (!model_ || table.isEmpty())
        return;
    model_->setTable(table);  // the driver quotes the name
    model_->select();
    while (model_->canFetchMore())
        model_->fetchMore();
}

}  // namespace quandrel::apps
