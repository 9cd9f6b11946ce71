// The desktop host around the control: Qt's texts in Dutch, the database field, a batch's
// progress and summary, the log of every box, the host's option and keys, new databases.
#include "host_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <filesystem>

#include "common/failure_numbers.h"
#include "host_translations.h"
#include "support/import_fixture.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace quandrel::apps {
namespace {

const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";
// An empty number the table cannot take: the file is refused.
const std::string kRefused =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr></Nr></Polis></CONTRACT></B>";

template <typename T>
std::shared_ptr<T> notOwned(T& service) {
    return std::shared_ptr<T>(std::shared_ptr<T>(), &service);
}

TEST(HostTranslations, QtsOwnButtonsSpeakDutch) {
    ASSERT_TRUE(installQtTranslations(*qApp)) << "qtbase_nl.qm (qt6-translations-l10n)";
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Annuleren");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text(), "&Ja");
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text(), "&Nee");
}

class HostWindowTest : public testing::ImportTest {
  protected:
    HostWindowTest()
        : scope_({window.messageBoxesAround(notOwned<platform::MessageBoxService>(boxes())),
                  notOwned<platform::FileDialogService>(dialogs()), nullptr,
                  notOwned<platform::SettingsStore>(settings()), nullptr}) {}

    QString databasePath() const { return QString::fromStdString(databaseFile.string()); }
    void openAndList() {
        ASSERT_TRUE(window.openDatabaseAt(databasePath()));
        window.chooseInputDirectory(QString::fromStdString(received.string()));
    }
    QAction* action(const char* name) const {
        auto* found = window.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QStringList logLines() const {
        QStringList lines;
        for (int i = 0; i < window.log()->count(); ++i)
            lines << window.log()->item(i)->text().mid(10);  // without the time
        return lines;
    }
    void expectTryout() { boxes().expect("Tryout:0.3.3", 16, "><"); }

    HostWindow window;

  private:
    platform::ScopedServices scope_;
};

TEST_F(HostWindowTest, TheDatabaseFieldStaysThroughMenuHintsAndFailedOpens) {
    QLabel* field = window.databaseField();
    const QString none = "Geen database geopend (Bestand, Database openen of Nieuwe database)";
    EXPECT_EQ(field->text(), none);

    const std::string missing = (scratch.path() / "getypt.sqlite").string();
    boxes().expect("De database " + missing + " bestaat niet", 16, "Database");
    EXPECT_FALSE(window.openDatabaseAt(QString::fromStdString(missing), MissingFile::Refuse));
    EXPECT_EQ(field->text(), none);

    ASSERT_TRUE(window.openDatabaseAt(databasePath()));
    const QString named = "Database: " + databasePath();
    EXPECT_EQ(field->text(), named);

    // A menu opened and its entries' hints shown in the status bar (as hovering does, on the
    // window the menu came from) leave the field as it is.
    window.show();
    QMenu* file = window.menu("Bestand");
    file->popup(window.mapToGlobal(QPoint(0, 0)));
    int hints = 0;
    for (QAction* entry : file->actions()) {
        entry->showStatusText(window.menuBar());
        EXPECT_EQ(window.statusBar()->currentMessage(), entry->statusTip());
        hints += entry->statusTip().isEmpty() ? 0 : 1;
        EXPECT_EQ(field->text(), named);
        EXPECT_TRUE(field->isVisible());
    }
    EXPECT_GE(hints, 3);
    file->hide();
    EXPECT_EQ(field->text(), named);
    EXPECT_TRUE(field->isVisible());

    // A failed open leaves the open database open, and named.
    boxes().expect("De database " + missing + " bestaat niet", 16, "Database");
    EXPECT_FALSE(window.openDatabaseAt(QString::fromStdString(missing), MissingFile::Refuse));
    EXPECT_EQ(field->text(), named);
    EXPECT_EQ(window.log()->item(window.log()->count() - 1)->foreground().color(),
              HostLog::colourOf(HostLog::Kind::Failure));
}

TEST_F(HostWindowTest, ABatchShowsItsProgressThenItsSummaryAndTheLogKeepsEveryBox) {
    const std::string bad = receive("1.xml", kRefused);
    const std::string good = receive("2.xml", kPolis);
    openAndList();
    window.control()->lstFilenames()->selectAll();
    std::vector<std::pair<int, int>> progress;  // value, maximum: at each file's end
    QObject::connect(window.control(), &qt::UploadData::fileDone, [&] {
        progress.emplace_back(window.progress()->value(), window.progress()->maximum());
        EXPECT_TRUE(window.progress()->isVisibleTo(&window));
    });
    expectTryout();
    boxes().expect("3315 - " + failures::describe(3315) + " (Polis.Nr)", 0,
                   "StoreXML: Foutje CONTRACT ");
    expectAbandoned();
    expectStored(good);
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);

    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_FALSE(window.progress()->isVisibleTo(&window));
    EXPECT_EQ(window.batchField()->text(), "1 verwerkt, 1 niet verwerkt");
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 5);
    const QStringList batch = lines.mid(lines.size() - 5);
    EXPECT_EQ(batch[0], "[><] Tryout:0.3.3");
    EXPECT_EQ(batch[1], QString::fromStdString("[StoreXML: Foutje CONTRACT ] 3315 - " +
                                               failures::describe(3315) + " (Polis.Nr)"));
    EXPECT_EQ(batch[2], QString::fromStdString("[" + testing::kIntakeFailureTitle +
                                               "] Verwerking afgebroken"));
    EXPECT_EQ(batch[3], QString::fromStdString("[Verwerking] Bestand " + good + " is verwerkt"));
    EXPECT_EQ(batch[4], "1 verwerkt, 1 niet verwerkt");
    // The failures in red, the rest as any text.
    const int first = window.log()->count() - 5;
    const QColor red = HostLog::colourOf(HostLog::Kind::Failure);
    EXPECT_EQ(window.log()->item(first + 2)->foreground().color(), red);
    EXPECT_EQ(window.log()->item(first + 4)->foreground().color(), red);
    EXPECT_NE(window.log()->item(first + 3)->foreground().color(), red);
    EXPECT_EQ(window.control()->lstFilenames()->count(), 1);  // the refused file stays listed
    (void)bad;
}

TEST_F(HostWindowTest, InformationBoxesBecomeLogLinesOnlyWhenChosenAndTheChoiceIsKept) {
    QAction* option = action("InformatieAlsLogregel");
    ASSERT_NE(option, nullptr);
    EXPECT_FALSE(option->isChecked()) << "boxes as written, by default";
    const std::string first = receive("1.xml", kPolis);
    openAndList();
    window.control()->lstFilenames()->setCurrentRow(0);
    expectStored(first);
    window.control()->processCurrentEntry();

    option->trigger();
    EXPECT_EQ(settings().get("QuandrelHost", "Opties", "InformatieAlsLogregel", ""), "1");
    const std::string second = receive("2.xml", kPolis);
    window.listAgain();
    window.control()->lstFilenames()->selectAll();
    expectTryout();  // a critical box stays a box
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);
    EXPECT_EQ(window.control()->lstFilenames()->count(), 0);
    EXPECT_TRUE(logLines().contains(
        QString::fromStdString("[Verwerking] Bestand " + second + " is verwerkt")));

    // A host started later keeps the choice.
    HostWindow later;
    EXPECT_TRUE(later.informationAsLogLines());
}

TEST_F(HostWindowTest, EnterOnAnEntryIsTheKeyboardsDoubleClick) {
    const std::string path = receive("1.xml", kPolis);
    receive("2.xml", kPolis);
    openAndList();
    QListWidget* list = window.control()->lstFilenames();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list->setFocus();
    list->setCurrentRow(0);
    expectStored(path);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "2.xml");
    EXPECT_EQ(window.batchField()->text(), "1 verwerkt, 0 niet verwerkt");
}

TEST_F(HostWindowTest, TheFileMenuHasItsKeysAndF5ListsTheFolderAgain) {
    EXPECT_EQ(action("Database openen")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(action("Nieuwe database")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction* again = action("Map opnieuw lezen");
    EXPECT_EQ(again->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_FALSE(again->isEnabled()) << "no folder chosen yet";
    receive("1.xml", kPolis);
    openAndList();
    receive("2.xml", kPolis);
    EXPECT_EQ(window.control()->lstFilenames()->count(), 1);
    ASSERT_TRUE(again->isEnabled());
    again->trigger();
    ASSERT_EQ(window.control()->lstFilenames()->count(), 2);
    EXPECT_EQ(window.control()->lstFilenames()->item(1)->text(), "2.xml");
}

TEST_F(HostWindowTest, ANewDatabaseGetsTheSqliteExtensionAndNeverTakesAnExistingFile) {
    struct Case {
        std::string typed, made;
    } cases[] = {{"nieuw", "nieuw.sqlite"}, {"eigen.db", "eigen.db"}, {"punt.", "punt.sqlite"}};
    for (const auto& c : cases) {
        dialogs().answer((scratch.path() / c.typed).string());
        action("Nieuwe database")->trigger();
        const auto made = scratch.path() / c.made;
        EXPECT_TRUE(std::filesystem::exists(made)) << c.typed;
        EXPECT_EQ(window.databaseField()->text(),
                  "Database: " + QString::fromStdString(made.string()));
    }
    EXPECT_EQ(dialogs().shown().at(0).properties.dialogTitle, "Nieuwe database");

    dialogs().answer((scratch.path() / "nieuw").string());
    boxes().expect("Het bestand " + (scratch.path() / "nieuw.sqlite").string() +
                       " bestaat al. Kies een andere naam, of open het met Database openen.",
                   48, "Nieuwe database");
    action("Nieuwe database")->trigger();
}

TEST_F(HostWindowTest, AboutNamesTheVersionAndTheWindowHasItsIcon) {
    EXPECT_TRUE(window.aboutText().contains("Quandrel 0.3.3"));
    EXPECT_TRUE(window.aboutText().contains("UploadData 0.3.3"));
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull()) << "the SVG icon is drawn";
    QStringList menus;
    for (QAction* entry : window.menuBar()->actions())
        menus << entry->text();
    EXPECT_EQ(menus, (QStringList{"&Bestand", "Be&eld", "&Opties", "&Help"}));
}

// The pictures of docs/host-*.png: the window before and after a batch of the sample files, one
// of which is refused.
TEST_F(HostWindowTest, PicturesBeforeAndAfterABatch) {
    for (const auto& sample :
         std::filesystem::directory_iterator(QUANDREL_SOURCE_DIR "/examples/ontvangen")) {
        std::filesystem::copy_file(sample.path(), received / sample.path().filename());
    }
    window.setInformationAsLogLines(true);
    openAndList();
    window.resize(700, 420);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::filesystem::create_directories(QUANDREL_PICTURE_DIR);
    ASSERT_TRUE(window.grab().save(QUANDREL_PICTURE_DIR "/host-before.png"));

    window.control()->lstFilenames()->selectAll();
    expectTryout();
    boxes().expect("3315 - " + failures::describe(3315) + " (Polis.Opmerking)", 0,
                   "StoreXML: Foutje CONTRACT ");
    expectAbandoned();
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);
    EXPECT_EQ(window.batchField()->text(), "2 verwerkt, 1 niet verwerkt");
    QApplication::processEvents();  // the status bar's layout, as the event loop would
    ASSERT_TRUE(window.grab().save(QUANDREL_PICTURE_DIR "/host-after.png"));
}

}  // namespace
}  // namespace quandrel::apps
