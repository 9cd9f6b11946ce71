// The desktop host's Database view and Preview on a real SQLite database: the tables and rows
// of a stored sample, the diagram, the read-only browser sorted and filtered, and the plan of
// the selected files shown without a box and without a change.
#include "database_view.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "host_window.h"
#include "plan_preview.h"
#include "support/import_fixture.h"

namespace quandrel::apps {
namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(QUANDREL_SOURCE_DIR) / "examples" / "ontvangen";
const char* const kStoredSamples[] = {"contract-jansen.xml", "pakket-zending.xml"};

// Gives each test two received files, both selected, and a window on a database that has not
// imported them yet. A test then either runs the import or only plans it.
class HostDatabaseView : public testing::ImportTest {
  protected:
    // The files are received before the window chooses their directory, so that its list has them
    // for selectAll to select.
    void SetUp() override {
        ImportTest::SetUp();
        for (const char* name : kStoredSamples)
            receive(name, testing::readFile(kSamples / name));
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // open database.
        ASSERT_TRUE(window.openDatabaseAt(QString::fromStdString(location())));
        window.chooseInputDirectory(QString::fromStdString(received.string()));
        window.control()->lstFilenames()->selectAll();
    }
    // The rows the browser shows now, as text, column by column of the header.
    std::vector<QString> column(const QString& name) const {
        // The model is asked for on each call, so the result follows the table, sort order and
        // filter of that moment.
        const QAbstractItemModel* model = window.databaseView()->rows()->model();
        // Stays -1 when no header has this name. The row loop then never starts and the result is
        // empty, just as it is for a table without rows.
        int at = -1;
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal).toString() == name)
                at = c;
        }
        std::vector<QString> values;
        for (int r = 0; at >= 0 && r < model->rowCount(); ++r)
            values.push_back(model->index(r, at).data().toString());
        return values;
    }
    // Maps table name to row count as shown, both as text. The map sorts by name, so the
    // comparisons do not depend on the order of the tables in the view.
    std::map<QString, QString> tableRows() const {
        const QTableWidget* tables = window.databaseView()->tables();
        std::map<QString, QString> rows;
        for (int r = 0; r < tables->rowCount(); ++r)
            rows[tables->item(r, 0)->text()] = tables->item(r, 1)->text();
        return rows;
    }

    HostWindow window;
};

TEST_F(HostDatabaseView, AfterABatchTheViewShowsTheTablesRowsAndDiagramOfTheStoredSample) {
    // Before the import there are just three tables, all empty. The others in the later comparison
    // are made by the import itself.
    EXPECT_EQ(tableRows(),
              (std::map<QString, QString>{{"Main", "0"}, {"CONTRACT", "0"}, {"PAKKET", "0"}}));
    // The box and the stored files must be announced before the click, because the import they
    // belong to is started by it and an unexpected box fails the test.
    boxes().expect("Tryout:0.3.3", 16, "><");
    for (const char* name : kStoredSamples)
        expectStored((received / name).string());
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);

    // Read straight after the click, without waiting, so the view must be up to date by the time
    // the click returns. The counts fit together: the 3 rows of Main equal the 2 of CONTRACT plus
    // the 1 of PAKKET.
    EXPECT_EQ(tableRows(), (std::map<QString, QString>{{"Main", "3"},
                                                       {"CONTRACT", "2"},
                                                       {"PAKKET", "1"},
                                                       {"Adres", "1"},
                                                       {"Persoon", "2"},
                                                       {"Polis", "2"},
                                                       {"Prijs", "1"},
                                                       {"Regel", "2"},
                                                       {"Zending", "1"}}));
    const QByteArray& svg = window.databaseView()->svg();
    // The arrow of the relation is looked for in its escaped form, since this searches the raw
    // bytes of the SVG and not its drawn text.
    EXPECT_TRUE(svg.contains("<title>CONTRACT&#45;&gt;Polis</title>"));
    EXPECT_TRUE(svg.contains(">Omschrijving : Text(255)</text>"));
    EXPECT_TRUE(window.databaseView()->diagram()->renderer()->isValid());

    DatabaseView& view = *window.databaseView();
    view.browsedTable()->setCurrentText("Persoon");
    EXPECT_EQ(column("Naam"), (std::vector<QString>{"Jansen", "Pietersen"}));
    // Sorts on the last column, whatever its name, and expects the two rows to change places.
    view.rows()->sortByColumn(view.rows()->model()->columnCount() - 1, Qt::DescendingOrder);
    EXPECT_EQ(column("Naam"), (std::vector<QString>{"Pietersen", "Jansen"}));
    // Capitals find "Jansen", so the filter ignores case. Pietersen does not contain the text and
    // drops out.
    view.filter()->setText("JANS");
    EXPECT_EQ(column("Naam"), (std::vector<QString>{"Jansen"}));
    // A filter is text to look for, never SQL.
    view.filter()->setText("' OR 1=1 --");
    // Empty here means that no row matched: the checks above have already found the column Naam in
    // this table.
    EXPECT_EQ(column("Naam"), std::vector<QString>{});
    // Cleared before the other table is chosen, so that no leftover text can hide the row of
    // Zending.
    view.filter()->clear();
    view.browsedTable()->setCurrentText("Zending");
    // The accented letters must come through the import, the database and the view unchanged.
    EXPECT_EQ(column("Omschrijving"), (std::vector<QString>{"Crème brûlée voor het café"}));
}

TEST_F(HostDatabaseView, ThePreviewShowsThePlanOfTheSelectedFilesAndChangesNothing) {
    // Taken before planning and compared afterwards. Together with the checks on both directories
    // this shows that neither the data nor the files were touched.
    const testing::Rows before = snapshot();
    QStringList names;
    // The selection is the one SetUp made with selectAll.
    for (const QListWidgetItem* item : window.control()->lstFilenames()->selectedItems())
        names << item->text();
    ASSERT_EQ(names.size(), 2);
    // No box: the scripted boxes fail the test on any.
    const auto plans = planSelected(dbase::resolveSlot(window.control()->core().DbMain),
                                    QString::fromStdString(received.string()), names);
    EXPECT_EQ(snapshot(), before);
    for (const char* name : kStoredSamples)
        EXPECT_TRUE(fs::exists(received / name));
    EXPECT_TRUE(fs::is_empty(processed));

    PlanPreview preview(plans);
    QTreeWidget* tree = preview.tree();
    // Fatal, because topLevelItem returns null past the end and both items are dereferenced below.
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    const QTreeWidgetItem* jansen = tree->topLevelItem(0);
    EXPECT_EQ(jansen->text(0), "contract-jansen.xml");
    EXPECT_EQ(jansen->text(1), "wordt opgeslagen");
    // The first two lines are checked by position: the new table has to come before the fields
    // added to it.
    EXPECT_EQ(jansen->child(0)->text(1), "nieuwe tabel Polis");
    EXPECT_EQ(jansen->child(1)->text(1), "nieuw veld Polis.Id Long");
    // The remaining lines are joined as "first column: second column" and looked up anywhere in
    // the list, so their order is left free.
    QStringList lines;
    for (int i = 0; i < jansen->childCount(); ++i)
        lines << jansen->child(i)->text(0) + ": " + jansen->child(i)->text(1);
    EXPECT_TRUE(
        lines.contains("schema: nieuwe relatie PersoonAdres: Persoon -> Adres (Id = "
                       "Id_Owner, ElemType = ElemType_Owner)"));
    // The same number of Persoon rows as the batch test finds after really storing both files.
    EXPECT_TRUE(lines.contains("rijen: Persoon: 2"));
    // The second file meets the Polis table the first would make: it is not new there.
    const QTreeWidgetItem* pakket = tree->topLevelItem(1);
    for (int i = 0; i < pakket->childCount(); ++i)
        EXPECT_NE(pakket->child(i)->text(1), "nieuwe tabel Polis");
}

}  // namespace
}  // namespace quandrel::apps
