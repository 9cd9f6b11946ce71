// The desktop host around the control: Qt's texts in Dutch, the database field, a batch's
// progress and summary, the log of every box, the host's option and keys, new databases.
#include "host_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QSvgWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "common/failure_numbers.h"
#include "host_translations.h"
#include "messages/alg.h"
#include "plan_preview.h"
#include "support/failing_files.h"
#include "support/files.h"
#include "support/import_fixture.h"
#include "support/other_writer.h"

// Drives a real HostWindow through its actions, widgets and keys, with recorded message boxes,
// file dialogs and settings in place of the desktop's. A typical test receives files, opens the
// database and the folder, selects entries and clicks cmdQuandrel, then reads the log, the batch
// summary and the database view. Boxes and dialog answers have to be queued before the step that
// asks for them. The host's own modal dialogs block their caller, so a timer started beforehand
// answers them. A second HostWindow in the same test stands for the next start, since both use the
// same settings.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace quandrel::apps {
namespace {

// One contract with one Polis row, Nr 1. Each file received with it adds a row to the table Polis,
// which the tests count.
const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";
// An empty number the table cannot take: the file is refused.
const std::string kRefused =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr></Nr></Polis></CONTRACT></B>";

// Lets a service owned by the fixture be passed where a shared_ptr is wanted. The service must
// outlive each copy of the pointer.
template <typename T>
std::shared_ptr<T> notOwned(T& service) {
    // The aliasing constructor with an empty owner gives a pointer to the service with no
    // reference count, so nothing is deleted when the last copy goes.
    return std::shared_ptr<T>(std::shared_ptr<T>(), &service);
}

// The assertion ends the test when the catalogue is not installed, as the Dutch texts would then
// have nowhere to come from.
TEST(HostTranslations, QtsOwnButtonsSpeakDutch) {
    ASSERT_TRUE(installQtTranslations(*qApp)) << "qtbase_nl.qm (qt6-translations-l10n)";
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel |
                             QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Annuleren");
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text(), "&Ja");
    EXPECT_EQ(buttons.button(QDialogButtonBox::No)->text(), "&Nee");
}

// The window is declared before scope_, so it exists when the constructor asks it to wrap the box
// service. At the end scope_ goes first, while the window is still there.
class HostWindowTest : public testing::ImportTest {
  protected:
    // Boxes pass through the window before they reach the recorder, which lets the window log them
    // and keep some from being shown. File dialogs and settings go straight to the fixture's
    // recorders.
    HostWindowTest()
        : scope_({window.messageBoxesAround(notOwned<platform::MessageBoxService>(boxes())),
                  notOwned<platform::FileDialogService>(dialogs()), nullptr,
                  notOwned<platform::SettingsStore>(settings()), nullptr}) {}

    QString databasePath() const { return QString::fromStdString(databaseFile.string()); }
    // The folder may just as well be chosen before the database:
    // WithoutADatabaseTheCommandsSayOpenOneFirst does so, and the button is enabled once the
    // database is open.
    void openAndList() {
        ASSERT_TRUE(window.openDatabaseAt(databasePath()));
        window.chooseInputDirectory(QString::fromStdString(received.string()));
    }
    // Finds an action by its object name, not its caption. A name that does not exist is reported
    // here and gives null.
    QAction* action(const char* name) const {
        auto* found = window.findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // One entry per log item in the same order, so an index in this list is also the item's row in
    // the log. Each item begins with ten characters of time, which would differ from run to run.
    QStringList logLines() const {
        QStringList lines;
        for (int i = 0; i < window.log()->count(); ++i)
            lines << window.log()->item(i)->text().mid(10);  // without the time
        return lines;
    }
    // Expected once per batch, before the box of the first file, and only when failures are shown
    // as windows: the host counts this box as a failure.
    void expectTryout() { boxes().expect("Tryout:0.3.3", 16, "><"); }

    HostWindow window;

  private:
    platform::ScopedServices scope_;
};

// The field is a widget of its own beside the status bar's passing messages, so neither a hint nor
// a refused open may change what it says.
TEST_F(HostWindowTest, TheDatabaseFieldStaysThroughMenuHintsAndFailedOpens) {
    QLabel* field = window.databaseField();
    const QString none = "Geen database geopend (Bestand, Database openen of Nieuwe database)";
    EXPECT_EQ(field->text(), none);

    const std::string missing = (scratch.path() / "getypt.sqlite").string();
    boxes().expect("De database " + missing + " bestaat niet", 16, "Database");
    // With MissingFile::Refuse a path without a file is an error. The plain call accepts such a
    // path, as the test with ander.sqlite shows.
    EXPECT_FALSE(window.openDatabaseAt(QString::fromStdString(missing), MissingFile::Refuse));
    EXPECT_EQ(field->text(), none);

    ASSERT_TRUE(window.openDatabaseAt(databasePath()));
    const QString named = "Database: " + databasePath();
    EXPECT_EQ(field->text(), named);

    // A menu opened and its entries' hints shown in the status bar (as hovering does, on the
    // window the menu came from) leave the field as it is.
    window.show();
    QMenu* file = window.menu("Bestand");
    // popup() returns at once where exec() would wait for a choice, so the test can go on with the
    // menu open.
    file->popup(window.mapToGlobal(QPoint(0, 0)));
    int hints = 0;
    for (QAction* entry : file->actions()) {
        // Sends the status tip event that hovering would cause. Starting at the menu bar, it
        // travels up to the window, which shows the text.
        entry->showStatusText(window.menuBar());
        EXPECT_EQ(window.statusBar()->currentMessage(), entry->statusTip());
        hints += entry->statusTip().isEmpty() ? 0 : 1;
        EXPECT_EQ(field->text(), named);
        EXPECT_TRUE(field->isVisible());
    }
    // Without a minimum the loop would also pass if every entry had an empty hint, and then
    // nothing would have been shown over the field.
    EXPECT_GE(hints, 3);
    file->hide();
    EXPECT_EQ(field->text(), named);
    EXPECT_TRUE(field->isVisible());

    // A failed open leaves the open database open, and named.
    boxes().expect("De database " + missing + " bestaat niet", 16, "Database");
    EXPECT_FALSE(window.openDatabaseAt(QString::fromStdString(missing), MissingFile::Refuse));
    EXPECT_EQ(field->text(), named);
    // The refusal is the newest line of the log and has the failure colour, although its box was
    // shown as a window as well.
    EXPECT_EQ(window.log()->item(window.log()->count() - 1)->foreground().color(),
              HostLog::colourOf(HostLog::Kind::Failure));
}

// The refused file comes first on purpose: the batch must go on after it and still store 2.xml.
TEST_F(HostWindowTest, ABatchShowsItsProgressThenItsSummaryAndTheLogKeepsEveryBox) {
    const std::string bad = receive("1.xml", kRefused);
    const std::string good = receive("2.xml", kPolis);
    openAndList();
    window.control()->lstFilenames()->selectAll();
    std::vector<std::pair<int, int>> progress;  // value, maximum: at each file's end
    // Qt calls slots in the order they were connected, so what the window itself connected to this
    // signal earlier has run by now. The first file therefore gives 1 of 2 and not 0 of 2.
    QObject::connect(window.control(), &qt::UploadData::fileDone, [&] {
        progress.emplace_back(window.progress()->value(), window.progress()->maximum());
        // The window is never shown in this test, so isVisible() would be false throughout.
        // isVisibleTo asks whether the bar would be seen if the window were.
        EXPECT_TRUE(window.progress()->isVisibleTo(&window));
    });
    // By default no box of the batch is a window: each is a line of the log.
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);

    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
    EXPECT_FALSE(window.progress()->isVisibleTo(&window));
    EXPECT_EQ(window.batchField()->text(), "1 verwerkt, 1 niet verwerkt");
    const QStringList lines = logLines();
    ASSERT_GE(lines.size(), 6);
    const QString reason = QString::fromStdString("3315 - " + failures::describe(3315));
    // Opening the database may have logged lines already, so the batch is taken from the end: the
    // tryout, three lines for 1.xml, one for 2.xml and the summary. The size check above keeps the
    // indexes below in range.
    const QStringList batch = lines.mid(lines.size() - 6);
    EXPECT_EQ(batch[0], "[><] Tryout:0.3.3");
    EXPECT_EQ(batch[1], "1.xml: [StoreXML: Foutje CONTRACT ] " + reason + " (Polis.Nr)");
    EXPECT_EQ(batch[2], QString::fromStdString("1.xml: [" + testing::kIntakeFailureTitle +
                                               "] Verwerking afgebroken"));
    EXPECT_EQ(batch[3], "1.xml niet verwerkt: " + reason + " (Polis.Nr); element CONTRACT/Polis");
    EXPECT_EQ(batch[4],
              QString::fromStdString("2.xml: [Verwerking] Bestand " + good + " is verwerkt"));
    EXPECT_EQ(batch[5], "1 verwerkt, 1 niet verwerkt");
    // The refused file's line, the tryout and the summary in red; the file's boxes as any text.
    const int first = window.log()->count() - 6;
    const QColor red = HostLog::colourOf(HostLog::Kind::Failure);
    // Indexed like batch: 0 is the tryout, 3 the outcome of 1.xml and 5 the summary, which is red
    // here because one file was refused.
    const bool redLines[] = {true, false, false, true, false, true};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(window.log()->item(first + i)->foreground().color() == red, redLines[i])
            << batch[i].toStdString();
    }
    EXPECT_EQ(window.control()->lstFilenames()->count(), 1);  // the refused file stays listed
    (void)bad;
}

// Every line of a refused file names the file; the red one is the line of its outcome, which
// tells the whole reason (the number a "0 - " box leaves out, the element, table and field, the
// line and column of a fault), not the box that only says the file was abandoned.
TEST_F(HostWindowTest, ARefusedFileIsNamedOnEveryLineAndItsWholeReasonStandsInRed) {
    // Each sample brings its own name, bytes, failure number, element and place, so a sample added
    // to that list is checked here without a change to the test.
    for (const testing::FailingFile& file : testing::failingFiles())
        receive(file.name, file.bytes);
    openAndList();
    window.control()->lstFilenames()->selectAll();
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);
    // Nothing was expected, and with the default options nothing may be left over: each box of the
    // batch has become a line.
    EXPECT_EQ(boxes().verify(), "");

    const QColor red = HostLog::colourOf(HostLog::Kind::Failure);
    for (const testing::FailingFile& file : testing::failingFiles()) {
        SCOPED_TRACE(file.name);
        const QString name = QString::fromStdString(file.name);
        // The end of the red line: the element, then the place as placeText words it for this
        // sample.
        const std::string subject = "; element " + file.element + testing::placeText(file);
        int outcomes = 0;
        int boxLines = 0;
        for (int i = 0; i < window.log()->count(); ++i) {
            const QString line = window.log()->item(i)->text().mid(10);
            const bool isRed = window.log()->item(i)->foreground().color() == red;
            // The two prefixes exclude each other: "a.xml niet verwerkt: " starts an outcome and
            // "a.xml: [" starts a logged box with its title. Lines of other files match neither,
            // so the counters belong to this file alone.
            if (line.startsWith(name + " niet verwerkt: ")) {
                ++outcomes;
                EXPECT_TRUE(line.startsWith(
                    name + " niet verwerkt: " + QString::number(file.number) + " - "))
                    << line.toStdString();
                EXPECT_TRUE(line.endsWith(QString::fromStdString(subject))) << line.toStdString();
                EXPECT_TRUE(isRed) << line.toStdString();
            } else if (line.startsWith(name + ": [")) {
                ++boxLines;
                EXPECT_FALSE(isRed) << line.toStdString();
            }
        }
        // Exactly one, so the reason is neither missing nor told twice when several files fail in
        // one batch.
        EXPECT_EQ(outcomes, 1);
        EXPECT_EQ(boxLines, 2) << "the reason's box and the intake's closing box";
    }
}

// A table that could not be opened: its box says "0 - ", the red line keeps the lock's number.
TEST_F(HostWindowTest, ALockedTableKeepsItsNumberInTheRedLine) {
    receive("a.xml", kPolis);
    openAndList();
    // Made after the database was opened, and kept until the test ends, so Main is still locked
    // when the batch reaches it.
    testing::OtherWriter other(testDatabase(), {"Main"});
    // A box with a choice stays a window even when failures become log lines, so it must be
    // expected here. Answering No gives up on the table, and the file is refused.
    boxes().expect(testing::kLockedMain, testing::kRetryBox, "Toegang geweigerd", testing::kNo);
    window.control()->lstFilenames()->selectAll();
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);
    EXPECT_EQ(boxes().verify(), "");
    const QStringList lines = logLines();
    // The logged text ends at the dash, without the blank that follows it in the box.
    EXPECT_TRUE(lines.contains("a.xml: [StoreXML: Foutje CONTRACT ] 0 -"))
        << lines.join("\n").toStdString();
    const QString outcome = "a.xml niet verwerkt: 3261 - ";
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&](const QString& line) { return line.startsWith(outcome); });
    ASSERT_NE(found, lines.end()) << lines.join("\n").toStdString();
    EXPECT_TRUE(found->endsWith("; element CONTRACT")) << found->toStdString();
    // The distance from the start of the list is the row in the log, since logLines keeps one
    // entry per item.
    EXPECT_EQ(window.log()->item(int(found - lines.begin()))->foreground().color(),
              HostLog::colourOf(HostLog::Kind::Failure));
}

// The cases cover the three settings in which at least one kind is a window. Both as lines is the
// default, which the batch test above covers.
TEST_F(HostWindowTest, EachKindOfBoxIsAWindowOrALineAsTheOptionsSay) {
    QAction* information = action("InformatieAlsLogregel");
    QAction* failures = action("FoutAlsLogregel");
    ASSERT_TRUE(information && failures);
    EXPECT_TRUE(information->isChecked()) << "no click per stored file, by default";
    EXPECT_TRUE(failures->isChecked());
    receive("1.xml", kRefused);
    openAndList();

    struct Case {
        bool information, failures;
    } cases[] = {{false, false}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        window.setInformationAsLogLines(c.information);
        window.setFailuresAsLogLines(c.failures);
        // The stored file leaves the folder in each round and has to be received again, then
        // listed again. The refused 1.xml stays and fails anew, so each round gives one of each.
        const std::string stored = receive("2.xml", kPolis);
        window.listAgain();
        window.control()->lstFilenames()->selectAll();
        // The boxes are queued in the order of the files: the tryout and the two boxes of 1.xml,
        // then the box of 2.xml. Only the kinds shown as windows reach the recorder.
        if (!c.failures) {
            expectTryout();
            boxes().expect("3315 - " + failures::describe(3315) + " (Polis.Nr)", 0,
                           "StoreXML: Foutje CONTRACT ");
            expectAbandoned();
        }
        if (!c.information)
            expectStored(stored);
        QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);
        EXPECT_EQ(boxes().verify(), "") << c.information << c.failures;
        EXPECT_EQ(window.batchField()->text(), "1 verwerkt, 1 niet verwerkt");
        // The line must be in the log from the first round on, where the box is also a window:
        // showing a box does not replace logging it.
        EXPECT_TRUE(logLines().contains(
            QString::fromStdString("2.xml: [Verwerking] Bestand " + stored + " is verwerkt")));
    }
    // The settings hold the last case, {false, true}, written as "0" and "1".
    EXPECT_EQ(settings().get("QuandrelHost", "Opties", "InformatieAlsLogregel", ""), "0");
    EXPECT_EQ(settings().get("QuandrelHost", "Opties", "FoutAlsLogregel", ""), "1");

    // Outside the files' handling a failure stays a window, whatever the option.
    const std::string missing = (scratch.path() / "getypt.sqlite").string();
    boxes().expect("De database " + missing + " bestaat niet", 16, "Database");
    EXPECT_FALSE(window.openDatabaseAt(QString::fromStdString(missing), MissingFile::Refuse));

    // A host started later keeps the choices.
    HostWindow later;
    EXPECT_FALSE(later.informationAsLogLines());
    EXPECT_TRUE(later.failuresAsLogLines());
}

// The defaults turn information and failures into log lines, but a question needs an answer and
// cannot be handled that way.
TEST_F(HostWindowTest, AQuestionStaysAWindowAndItsAnswerIsLogged) {
    struct Case {
        int32_t answer;
        const char* name;
    } cases[] = {{platform::box::kAnswerYes, "Ja"}, {platform::box::kAnswerNo, "Nee"}};
    for (const auto& c : cases) {
        boxes().expect("Doorgaan?", platform::box::kYesNo | platform::box::kQuestion, "Vraag",
                       c.answer);
        // Called outside any batch, so the line bears no file name. The answer must also come back
        // unchanged through the window's wrapper.
        EXPECT_EQ(platform::messageBox("Doorgaan?",
                                       platform::box::kYesNo | platform::box::kQuestion, "Vraag"),
                  c.answer);
        const QStringList lines = logLines();
        ASSERT_GE(lines.size(), 2);
        // The question and its answer are two lines under the same title, the answer last.
        EXPECT_EQ(lines[lines.size() - 2], "[Vraag] Doorgaan?");
        EXPECT_EQ(lines.last(), QString("[Vraag] Antwoord: ") + c.name);
    }
}

TEST_F(HostWindowTest, TheLogCopiesSavesAndClearsFromItsContextMenu) {
    HostLog* log = window.log();
    log->clear();
    log->add("eerste");
    log->add("tweede", HostLog::Kind::Failure);
    QStringList commands;
    for (QAction* command : log->actions())
        commands << command->text();
    // With this policy Qt builds the context menu from the widget's own actions, so checking those
    // actions checks the menu without opening it.
    EXPECT_EQ(log->contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(commands,
              (QStringList{"&Kopiëren", "Alles &selecteren", "&Opslaan als...", "&Wissen"}));
    // The text ends with a newline, so split gives an empty last piece. mid(10) leaves that empty
    // and join puts the final newline back: two stamped lines become "eerste\ntweede\n".
    const auto withoutTimes = [](const QString& text) {
        QStringList lines = text.split('\n');
        for (QString& line : lines)
            line = line.mid(10);
        return lines.join('\n');
    };

    action("LogboekKopieren")->trigger();  // nothing selected: every line
    EXPECT_EQ(withoutTimes(QApplication::clipboard()->text()), "eerste\ntweede\n");
    log->item(1)->setSelected(true);
    // With a selection the same action copies the selected lines alone.
    action("LogboekKopieren")->trigger();
    EXPECT_EQ(withoutTimes(QApplication::clipboard()->text()), "tweede\n");
    action("LogboekAllesSelecteren")->trigger();
    EXPECT_EQ(log->selectedItems().size(), 2);

    const auto saved = scratch.path() / "logboek.txt";
    dialogs().answer(saved.string());
    action("LogboekOpslaan")->trigger();
    EXPECT_EQ(dialogs().shown().at(0).properties.dialogTitle, "Logboek opslaan");
    EXPECT_EQ(withoutTimes(QString::fromStdString(testing::readFile(saved))), "eerste\ntweede\n");
    const auto nowhere = scratch.path() / "geen-map" / "logboek.txt";
    // Fails on the same path for the same reason, the folder that does not exist, and so supplies
    // the system's own wording for the box expected below.
    QSaveFile refused(QString::fromStdString(nowhere.string()));
    ASSERT_FALSE(refused.open(QIODevice::WriteOnly));
    boxes().expect("Het logboek is niet opgeslagen in " + nowhere.string() + ": " +
                       refused.errorString().toStdString() + ". Kies een andere map of naam.",
                   48, "Logboek opslaan");
    EXPECT_FALSE(log->saveTo(QString::fromStdString(nowhere.string())));
    // Cancelled: nothing written, nothing told.
    const int lines = log->count();
    std::filesystem::remove(saved);
    dialogs().answer(std::nullopt);
    action("LogboekOpslaan")->trigger();
    // Two dialogs in all, one for each use of the menu: saveTo was given its path and asked for
    // none.
    EXPECT_EQ(dialogs().shown().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(saved));
    EXPECT_EQ(log->count(), lines);

    action("LogboekWissen")->trigger();
    EXPECT_EQ(log->count(), 0);
}

TEST_F(HostWindowTest, MeldingenIsAViewOfTheMessagesWindowsContent) {
    QAction* toggle = nullptr;
    // Keeps the current value when the text differs, so toggle ends as the entry called Meldingen,
    // or null if the menu has none.
    for (QAction* entry : window.menu("Beeld")->actions())
        toggle = entry->text() == "Meldingen" ? entry : toggle;
    ASSERT_NE(toggle, nullptr);
    // The messages window sits directly in its dock, so the parent is the widget that the menu
    // entry shows and hides.
    auto* dock = qobject_cast<QDockWidget*>(window.messagesWindow()->parentWidget());
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->windowTitle(), "Meldingen");
    messages::alg().AddMelding(Variant("Tabel Polis aangemaakt"), Variant(0));
    // Brings the view up to date with the added message before its text is read, without waiting
    // for the event loop.
    window.messagesWindow()->flushChanges();
    EXPECT_EQ(window.messagesWindow()->algText()->toPlainText(), "Tabel Polis aangemaakt\n");
    window.show();
    EXPECT_FALSE(toggle->isChecked()) << "shown when asked for";
    toggle->trigger();
    EXPECT_TRUE(dock->isVisible());
    toggle->trigger();
    EXPECT_FALSE(dock->isVisible());
    toggle->trigger();
    EXPECT_FALSE(dock->isFloating()) << "beside the log, not a window of its own";
}

// The first window is changed in size, dock area and splitter, then closed; a second one must come
// up the same. The folder and the database return only when reopenLast is called.
TEST_F(HostWindowTest, TheTitleNamesTheFolderAndTheDatabaseAndTheNextStartReturnsThere) {
    EXPECT_EQ(window.windowTitle(), "Quandrel");
    receive("1.xml", kPolis);
    openAndList();
    const QString folder = QString::fromStdString(received.string());
    EXPECT_EQ(window.windowTitle(), "Quandrel - " + folder + " - " + databasePath());
    window.resize(720, 500);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    auto* databaseDock = window.findChild<QDockWidget*>("Database");
    ASSERT_NE(databaseDock, nullptr);
    // Removing a dock also hides it, so it has to be shown again once it has been added on the
    // left.
    window.removeDockWidget(databaseDock);
    window.addDockWidget(Qt::LeftDockWidgetArea, databaseDock);
    databaseDock->show();
    auto* splitter = window.databaseView()->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    splitter->setSizes({100, 300});
    window.resize(window.size() + QSize(30, 40));
    QApplication::processEvents();
    // Read after the events have been handled, so this is the size the layout really gave the
    // window and not the one asked for.
    const QSize size = window.size();
    // Comes before the second window is made, which has to find in the settings how this one was
    // left.
    window.close();

    HostWindow later;
    EXPECT_EQ(later.size().width(), size.width());
    EXPECT_EQ(later.size().height(), size.height());
    EXPECT_EQ(later.dockWidgetArea(later.findChild<QDockWidget*>("Database")),
              Qt::LeftDockWidgetArea);
    EXPECT_EQ(later.databaseView()->findChild<QSplitter*>()->saveState(), splitter->saveState())
        << "the Database view's parts as they were left";
    EXPECT_TRUE(later.opened().database == nullptr) << "reopened on request, not by itself";
    later.reopenLast();
    EXPECT_EQ(later.windowTitle(), window.windowTitle());
    ASSERT_EQ(later.control()->lstFilenames()->count(), 1);
    EXPECT_EQ(later.control()->lstFilenames()->item(0)->text(), "1.xml");
}

// The summary counts files stored in the first database, so it would mislead beside the name of
// another.
TEST_F(HostWindowTest, AnotherDatabaseTakesTheLastBatchsSummaryAway) {
    receive("1.xml", kPolis);
    openAndList();
    window.control()->lstFilenames()->selectAll();
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);
    EXPECT_EQ(window.batchField()->text(), "1 verwerkt, 0 niet verwerkt");
    const QString other = QString::fromStdString((scratch.path() / "ander.sqlite").string());
    ASSERT_TRUE(window.openDatabaseAt(other));
    EXPECT_EQ(window.batchField()->text(), "");
    EXPECT_TRUE(window.windowTitle().endsWith(" - " + other));
}

// Answers the next modal dialog once it is open: `answer` is called with it.
void whenModal(std::function<void(QWidget*)> answer) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before answering, so a further tick cannot answer twice if the answer
            // handles events itself. The timer is inside its own signal here, hence deleteLater
            // and not delete.
            poll->stop();
            poll->deleteLater();
            answer(modal);
        }
    });
    poll->start(10);
}

// Answers the host's folder dialog with `folder` (cancels when empty) and tells what it showed.
struct FolderDialogSeen {
    QString title, start;
};
// Call it just before the step that opens the dialog. `seen` is filled in while the dialog is
// open, so it must live until then; `folder` is copied.
void answerFolderDialog(const QString& folder, FolderDialogSeen& seen) {
    whenModal([folder, &seen](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // Taken before the dialog is answered, because typing a folder and accepting may change
        // the directory it reports.
        seen = {dialog->windowTitle(), dialog->directory().absolutePath()};
        if (folder.isEmpty()) {
            dialog->reject();
            return;
        }
        // This is the object name of the input field in Qt's own file dialog. A native dialog has
        // no such child, so the assertion also shows that the host uses Qt's.
        auto* typed = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(typed, nullptr);
        typed->setText(folder);                   // as the user types it
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own handling still runs.
        static_cast<QDialog*>(dialog)->accept();  // as its Choose button does
    });
}

// Choosing a folder replaces the list and does not add to it; otherwise the second choice would
// give four entries.
TEST_F(HostWindowTest, ChoosingTheFolderAgainListsEachFileOnce) {
    receive("1.xml", kPolis);
    receive("2.xml", kPolis);
    openAndList();
    window.chooseInputDirectory(QString::fromStdString(received.string()));
    QStringList listed;
    for (int i = 0; i < window.control()->lstFilenames()->count(); ++i)
        listed << window.control()->lstFilenames()->item(i)->text();
    EXPECT_EQ(listed, (QStringList{"1.xml", "2.xml"}));
}

TEST_F(HostWindowTest, AFolderWithoutOntvangenIsAskedForInTheHostsDialogAndCancellingIsQuiet) {
    receive("1.xml", kPolis);
    ASSERT_TRUE(window.openDatabaseAt(databasePath()));
    const QString other = QString::fromStdString((scratch.path() / "verwerkt").string());
    const QString folder = QString::fromStdString(received.string());
    FolderDialogSeen seen;
    answerFolderDialog(folder, seen);
    // The path has no "ontvangen" in it, so the host asks. The folder typed in the dialog is then
    // listed in place of the one passed in.
    window.chooseInputDirectory(other);
    EXPECT_EQ(seen.title, "Invoermap kiezen");
    EXPECT_EQ(seen.start, other) << "where the user was, not the root";
    ASSERT_EQ(window.control()->lstFilenames()->count(), 1);

    // Cancelled: no box, the folder and its list as they were.
    answerFolderDialog({}, seen);
    window.chooseInputDirectory(other);
    // Both ways in are cancelled, the direct call and the menu. The start folder read afterwards
    // is that of the menu's dialog, as the second answer overwrote the first.
    answerFolderDialog({}, seen);
    action("Invoermap kiezen")->trigger();
    EXPECT_EQ(seen.start, folder) << "the menu starts at the last folder";
    EXPECT_EQ(window.control()->lstFilenames()->count(), 1);
    EXPECT_TRUE(window.windowTitle().contains(folder));
    EXPECT_TRUE(dialogs().shown().empty()) << "the control's own dialog never opens";

    // A folder chosen there that the control would not list either: told, nothing changes.
    answerFolderDialog(other, seen);
    boxes().expect("De map " + other.toStdString() +
                       " is geen map met ontvangen bestanden. Kies een map met 'ontvangen' in "
                       "het pad.",
                   48, "Invoermap");
    // This folder does not exist, so the dialog starts at the last accepted one. The answer is a
    // folder without "ontvangen", which gives the box and does not open the dialog a second time.
    window.chooseInputDirectory(QString::fromStdString((scratch.path() / "nergens").string()));
    EXPECT_EQ(seen.start, folder);
    EXPECT_EQ(window.control()->lstFilenames()->count(), 1);
}

// The button is disabled, but the preview, Enter and a double click do not go through it. Each
// must give the same advice under its own title and leave the file alone.
TEST_F(HostWindowTest, WithoutADatabaseTheCommandsSayOpenOneFirst) {
    receive("1.xml", kPolis);
    window.chooseInputDirectory(QString::fromStdString(received.string()));
    QPushButton* button = window.control()->cmdQuandrel();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Open eerst een database");
    const std::string first =
        "Open eerst een database (Bestand, Database openen of Nieuwe database).";
    boxes().expect(first, 48, "Voorbeeld");
    action("Voorbeeld")->trigger();
    QListWidget* list = window.control()->lstFilenames();
    window.show();
    // The key and the double click are sent to the list itself, so the window must be up and laid
    // out before the position of an entry means anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list->setCurrentRow(0);
    boxes().expect(first, 48, "Verwerken");
    QTest::keyClick(list, Qt::Key_Return);
    boxes().expect(first, 48, "Verwerken");
    // visualItemRect is in the viewport's coordinates, so the click goes to the viewport and not
    // to the list.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualItemRect(list->item(0)).center());
    EXPECT_EQ(list->count(), 1);

    // Opening the database enables the button at once, without choosing the folder again.
    ASSERT_TRUE(window.openDatabaseAt(databasePath()));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Verwerkt de geselecteerde bestanden (Alt+V)");
}

TEST_F(HostWindowTest, ThePreviewWithNothingSelectedCoversEveryListedFile) {
    receive("1.xml", kPolis);
    receive("2.xml", kRefused);
    openAndList();
    // trigger() returns after the preview has been closed, so the names are complete when they are
    // returned and the reference held by the callback is still valid.
    const auto previewed = [this] {
        QStringList files;
        whenModal([&files](QWidget* modal) {
            auto* preview = qobject_cast<PlanPreview*>(modal);
            ASSERT_NE(preview, nullptr);
            for (int i = 0; i < preview->tree()->topLevelItemCount(); ++i)
                files << preview->tree()->topLevelItem(i)->text(0);
            preview->reject();
        });
        action("Voorbeeld")->trigger();
        return files;
    };
    // 2.xml would be refused when handled, yet the preview has an entry for it like any other
    // file.
    EXPECT_EQ(previewed(), (QStringList{"1.xml", "2.xml"}));
    window.control()->lstFilenames()->item(1)->setSelected(true);
    EXPECT_EQ(previewed(), (QStringList{"2.xml"}));
}

TEST_F(HostWindowTest, TheDatabaseViewIsReadAgainAfterEveryFileHoweverItWasHandled) {
    receive("1.xml", kPolis);
    receive("2.xml", kPolis);
    receive("3.xml", kPolis);
    openAndList();
    // Looks the table up by name in the view, not in the database, so an outdated view gives an
    // outdated number. "geen" means that the view does not list Polis.
    const auto polisRows = [this] {
        QTableWidget* tables = window.databaseView()->tables();
        for (int i = 0; i < tables->rowCount(); ++i) {
            if (tables->item(i, 0)->text() == "Polis")
                return tables->item(i, 1)->text();
        }
        return QString("geen");
    };
    QStringList seen;  // at each file's end
    // Read during the batch, so refreshing once at the end would not do: the first file must
    // already give "1".
    QObject::connect(window.control(), &qt::UploadData::fileDone, [&] { seen << polisRows(); });
    QListWidget* list = window.control()->lstFilenames();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list->item(0)->setSelected(true);
    list->item(1)->setSelected(true);
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);
    EXPECT_EQ(seen, (QStringList{"1", "2"}));
    list->setFocus();
    // The first two files have left the list, so row 0 is now 3.xml. Enter handles it without the
    // button, and the count must still follow.
    list->setCurrentRow(0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(seen, (QStringList{"1", "2", "3"}));
}

TEST_F(HostWindowTest,
       TheFirstWindowFitsTheScreenWithTheFileListGrowingAndTheDatabaseViewReadable) {
    const QRect screen = window.screen()->availableGeometry();
    EXPECT_LE(window.width(), screen.width());
    EXPECT_LE(window.height(), screen.height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The frame's size counts the title bar and borders and is known once the window is on the
    // screen, so the size is checked again after showing.
    EXPECT_LE(window.frameGeometry().width(), screen.width());
    EXPECT_LE(window.frameGeometry().height(), screen.height());
    EXPECT_GE(window.databaseView()->width(), 300) << "wide enough to read";
    auto* splitter = window.databaseView()->findChild<QSplitter*>();
    ASSERT_NE(splitter, nullptr);
    EXPECT_GE(splitter->handleWidth(), 6) << "a handle the mouse can take";
    EXPECT_FALSE(splitter->childrenCollapsible());

    EXPECT_TRUE(window.control()->fileListGrows());
    const int listWidth = window.control()->lstFilenames()->width();
    const int listHeight = window.control()->lstFilenames()->height();
    // The list must take the whole gain, 120 wide and 90 high. If the database view or the log
    // took a share, the sums below would fall short.
    window.resize(window.size() + QSize(120, 90));
    QApplication::processEvents();
    EXPECT_EQ(window.control()->lstFilenames()->width(), listWidth + 120);
    EXPECT_EQ(window.control()->lstFilenames()->height(), listHeight + 90);
}

// The second file has number 22, so filtering on "22" matches one of the two rows. It would not
// tell them apart if both held 1.
TEST_F(HostWindowTest, TheDatabaseViewsHeadersAreWholeAndTheBrowserCountsItsRows) {
    receive("1.xml", kPolis);
    receive("2.xml",
            "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>22</Nr></Polis></CONTRACT></B>");
    openAndList();
    window.control()->lstFilenames()->selectAll();
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);
    DatabaseView& view = *window.databaseView();
    view.browsedTable()->setCurrentText("Polis");
    // A column is whole when it is at least as wide as its header text asks for; one narrower
    // column makes the whole table fail.
    const auto whole = [](QTableView* table) {
        QHeaderView* header = table->horizontalHeader();
        for (int c = 0; c < header->count(); ++c) {
            if (table->columnWidth(c) < header->sectionSizeHint(c))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(whole(view.tables()));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Headers may fit while the cells do not, so the second column is also held against its
    // contents. The cast is needed because QTableView makes sizeHintForColumn protected.
    EXPECT_GE(view.tables()->columnWidth(1),
              static_cast<QAbstractItemView*>(view.tables())->sizeHintForColumn(1))
        << "the counts stand whole in the window";
    EXPECT_TRUE(whole(view.rows()));
    EXPECT_EQ(view.rowCount()->text(), "2 van 2 rijen");
    // The count follows the typed text at once: the first number is what the filter leaves, the
    // second the size of the table.
    view.filter()->setText("22");
    EXPECT_EQ(view.rowCount()->text(), "1 van 2 rijen");
}

TEST_F(HostWindowTest, TheCommandsHaveTheirKeys) {
    EXPECT_EQ(window.control()->cmdQuandrel()->shortcut(), QKeySequence(Qt::ALT | Qt::Key_V));
    EXPECT_EQ(window.control()->cmdQuandrel()->text(), "Verwerk geselecteerde bestanden")
        << "the caption as designed";
    EXPECT_EQ(action("Invoermap kiezen")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
    EXPECT_EQ(action("Voorbeeld")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));

    receive("1.xml", kPolis);
    openAndList();
    window.show();
    // A shortcut works in the active window; being visible is not enough.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.control()->lstFilenames()->setFocus();
    window.control()->lstFilenames()->selectAll();
    // The key goes to the list, which must not keep it for its own search by letter. The spy is
    // set up first, as the click may come during the key press.
    QSignalSpy clicked(window.control()->cmdQuandrel(), &QPushButton::clicked);
    QTest::keyClick(window.control()->lstFilenames(), Qt::Key_V, Qt::AltModifier);
    // The click may also come a moment after the key, so wait is used only when none has been
    // counted yet.
    ASSERT_TRUE(clicked.count() == 1 || clicked.wait(1000));
    EXPECT_EQ(window.control()->lstFilenames()->count(), 0);
}

TEST_F(HostWindowTest, TabGoesThroughTheWindowInOrderAndLeavesTheTables) {
    receive("1.xml", kPolis);
    receive("2.xml", kPolis);
    openAndList();
    // One file is stored so that Polis has a row to stand on; the other stays, so the file list is
    // not empty.
    window.control()->lstFilenames()->item(0)->setSelected(true);
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Both tables with cells Tab could move between.
    window.databaseView()->findChild<QTabWidget*>()->setCurrentIndex(1);  // Gegevens
    window.databaseView()->browsedTable()->setCurrentText("Polis");
    // With a current cell in both tables, a table that used Tab for its cells would hold the focus
    // and its name would appear twice in a row.
    window.databaseView()->rows()->setCurrentIndex(
        window.databaseView()->rows()->model()->index(0, 0));
    window.databaseView()->tables()->setCurrentCell(0, 0);
    window.control()->lstFilenames()->setFocus();
    QStringList visited;
    // Nine stops and twelve steps, so the last three names show that the order starts again at the
    // file list. Each name is read before Tab is pressed.
    for (int i = 0; i < 12; ++i) {
        visited << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (QStringList{"lstFilenames", "cmdQuandrel", "txtStatus", "hostLog",
                                    "tabellen", "qt_tabwidget_tabbar", "bladerTabel", "filter",
                                    "rijen", "lstFilenames", "cmdQuandrel", "txtStatus"}));
}

TEST_F(HostWindowTest, TheFileListShowsItHasTheKeyboard) {
    receive("1.xml", kPolis);
    openAndList();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QListWidget* list = window.control()->lstFilenames();
    window.control()->cmdQuandrel()->setFocus();
    // Drawn with the focus on the button. Nothing but the focus changes before the second picture,
    // so a difference can only come from how the list shows it.
    const QImage without = list->grab().toImage();
    list->setFocus();
    ASSERT_TRUE(list->hasFocus());
    EXPECT_NE(list->grab().toImage(), without);
}

TEST_F(HostWindowTest, TheDiagramZoomsAndIsSavedAsSvg) {
    openAndList();
    DatabaseView& view = *window.databaseView();
    const QSize own = view.diagram()->size();
    ASSERT_FALSE(own.isEmpty());
    const auto command = [&view](const char* name) {
        auto* found = view.findChild<QAction*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    // In multiplies by 1.25 and out divides by it. From 400 wide, one step in gives 500, and two
    // steps out give 400 and then 320, which is 0.8 of the start.
    command("Inzoomen")->trigger();
    EXPECT_EQ(view.diagram()->size(), own * 1.25);
    command("Uitzoomen")->trigger();
    command("Uitzoomen")->trigger();
    EXPECT_EQ(view.diagram()->size(), own * 0.8);
    command("WareGrootte")->trigger();
    EXPECT_EQ(view.diagram()->size(), own);

    const auto saved = scratch.path() / "schema.svg";
    dialogs().answer(saved.string());
    command("DiagramOpslaan")->trigger();
    EXPECT_EQ(dialogs().shown().at(0).properties.dialogTitle, "Diagram opslaan");
    // Compared byte for byte with the view's own SVG, so the zoom used before has no effect on
    // what is saved.
    EXPECT_EQ(QByteArray::fromStdString(testing::readFile(saved)), view.svg());
}

// Enter handles the current entry alone: 2.xml stays listed, and the summary counts a batch of
// one.
TEST_F(HostWindowTest, EnterOnAnEntryIsTheKeyboardsDoubleClick) {
    const std::string path = receive("1.xml", kPolis);
    receive("2.xml", kPolis);
    openAndList();
    QListWidget* list = window.control()->lstFilenames();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    list->setFocus();
    list->setCurrentRow(0);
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
    // A file that arrives later does not appear by itself; the count stays 1 until the folder is
    // read again.
    EXPECT_EQ(window.control()->lstFilenames()->count(), 1);
    ASSERT_TRUE(again->isEnabled());
    again->trigger();
    ASSERT_EQ(window.control()->lstFilenames()->count(), 2);
    EXPECT_EQ(window.control()->lstFilenames()->item(1)->text(), "2.xml");
}

// The extension is added when the typed name has none. "eigen.db" keeps its own, and "punt."
// becomes "punt.sqlite" without a second dot.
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

    // "nieuw" stands for nieuw.sqlite, made in the first round. The check for an existing file
    // must therefore come after the extension is added, or the typed name would seem free.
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
    // An icon can be set and still draw nothing, so a picture is asked for, which makes Qt read
    // the SVG.
    EXPECT_FALSE(window.windowIcon().pixmap(32, 32).isNull()) << "the SVG icon is drawn";
    QStringList menus;
    for (QAction* entry : window.menuBar()->actions())
        menus << entry->text();
    // The letters after the ampersands must differ to work as Alt keys: Beeld uses its second e,
    // as Bestand has the B.
    EXPECT_EQ(menus, (QStringList{"&Bestand", "Be&eld", "&Opties", "&Help"}));
}

// The pictures of docs/quandrel-host-*.png: the window before and after a batch of the sample
// files, one of which is refused. The office's folder is named from a working directory of the
// test's own, so the pictures show "kantoor/ontvangen", not where the test ran.
TEST_F(HostWindowTest, PicturesBeforeAndAfterABatch) {
    const auto office = scratch.path() / "kantoor";
    std::filesystem::create_directories(office / "ontvangen");
    std::filesystem::create_directories(office / "verwerkt");
    // The samples are copied because a batch takes stored files out of the folder, and the
    // examples in the source tree must stay as they are.
    for (const auto& sample :
         std::filesystem::directory_iterator(QUANDREL_SOURCE_DIR "/examples/ontvangen")) {
        std::filesystem::copy_file(sample.path(), office / "ontvangen" / sample.path().filename());
    }
    const auto before = std::filesystem::current_path();
    // The working directory belongs to the whole process, so it is noted first and put back below.
    // The relative names used here mean the office's folder only while it is set.
    std::filesystem::current_path(scratch.path());
    ASSERT_TRUE(window.openDatabaseAt("kantoor/quandrel.sqlite"));
    window.chooseInputDirectory("kantoor/ontvangen");
    window.resize(1000, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::filesystem::create_directories(QUANDREL_PICTURE_DIR);
    ASSERT_TRUE(window.grab().save(QUANDREL_PICTURE_DIR "/quandrel-host-before.png"));

    window.control()->lstFilenames()->selectAll();
    QTest::mouseClick(window.control()->cmdQuandrel(), Qt::LeftButton);
    EXPECT_EQ(window.batchField()->text(), "2 verwerkt, 1 niet verwerkt");
    QApplication::processEvents();  // the status bar's layout, as the event loop would
    ASSERT_TRUE(window.grab().save(QUANDREL_PICTURE_DIR "/quandrel-host-after.png"));
    const QString shown = logLines().join('\n') + window.databaseField()->text();
    // No path of the scratch folder may appear in the log or the database field, as the picture
    // would then show where the test ran.
    EXPECT_FALSE(shown.contains(QString::fromStdString(scratch.path().string())))
        << shown.toStdString();
    window.close();
    std::filesystem::current_path(before);
    // The folder was chosen by a relative name, but the setting holds the full path.
    EXPECT_EQ(settings().get("QuandrelHost", "Venster", "Invoermap", ""),
              (office / "ontvangen").string())
        << "kept whole for a start in another directory";
    EXPECT_EQ(settings().get("QuandrelHost", "Venster", "Database", ""),
              (office / "quandrel.sqlite").string());
}

}  // namespace
}  // namespace quandrel::apps
