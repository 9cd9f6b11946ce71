// The UploadData widget: its children where they were designed, its members by name through
// Qt's meta-object system, and the commands through real clicks.
#include "upload_data_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMetaClassInfo>
#include <QTest>
#include <filesystem>

#include "support/import_fixture.h"
#include "variant_conversion.h"

namespace quandrel::qt {
namespace {

// The smallest contract these tests need: one Polis with one field. Storing one such file puts one
// row into Main, which the double-click test counts.
const std::string kPolis =
    "<?xml version=\"1.0\"?><B><CONTRACT><Polis><Nr>1</Nr></Polis></CONTRACT></B>";

// ImportTest's default constructor has already opened the database when this constructor runs, so
// both handles can be given to the widget here, workspace first. Every test starts with a
// connected widget.
class UploadDataWidget : public testing::ImportTest {
  protected:
    UploadDataWidget() {
        widget.SetWS(QVariant::fromValue(ObjectHandle{database.workspace}));
        widget.SetDatabase(QVariant::fromValue(ObjectHandle{database.database}));
    }
    // As a member of the derived fixture the widget is destroyed before ~ImportTest resets the
    // registry and lets the database go.
    UploadData widget;
};

// Checks the designed texts and rectangles, then resizes the widget well past its design to show
// that the children ignore its size.
TEST_F(UploadDataWidget, ChildrenStandWhereTheyWereDesignedAndStayThere) {
    EXPECT_EQ(widget.txtStatus()->text(), "0.3.3");
    EXPECT_EQ(widget.cmdQuandrel()->text(), "Verwerk geselecteerde bestanden");
    // Pixels at 96 dpi, as x, y, width, height. The status box covers x 0 to 272 and y 190 to 212,
    // so its last column is also the list's first.
    const QRect button(8, 8, 185, 25), list(272, 0, 369, 212), status(0, 190, 273, 23);
    EXPECT_EQ(widget.cmdQuandrel()->geometry(), button);
    EXPECT_EQ(widget.lstFilenames()->geometry(), list);
    EXPECT_EQ(widget.txtStatus()->geometry(), status);
    EXPECT_EQ(widget.lstFilenames()->selectionMode(), QAbstractItemView::ExtendedSelection);
    widget.resize(1000, 600);
    EXPECT_EQ(widget.cmdQuandrel()->geometry(), button);
    EXPECT_EQ(widget.lstFilenames()->geometry(), list);
    EXPECT_EQ(widget.txtStatus()->geometry(), status);
}

// The growing list is opt-in. The test reads the default through the getter and the meta-object
// property, switches it on through the property and off through the setter, so both ways must
// reach the same state.
TEST_F(UploadDataWidget, AHostMayLetTheFileListGrowWithTheControl) {
    EXPECT_FALSE(widget.fileListGrows()) << "the designed fixed layout, by default";
    EXPECT_FALSE(widget.property("fileListGrows").toBool());
    const QRect button(8, 8, 185, 25), list(272, 0, 369, 212), status(0, 190, 273, 23);
    ASSERT_TRUE(widget.setProperty("fileListGrows", true));
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    EXPECT_EQ(widget.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(widget.lstFilenames()->geometry(), list) << "at the designed size, as designed";
    widget.resize(1000, 600);
    QApplication::processEvents();
    // The list keeps its corner and the margins of the designed 648 by 213 widget: 648 - 272 - 369
    // = 7 at the right and 213 - 212 = 1 below. At 1000 by 600 that makes it 721 by 599.
    EXPECT_EQ(widget.lstFilenames()->geometry(), QRect(272, 0, 1000 - 272 - 7, 600 - 1));
    EXPECT_EQ(widget.cmdQuandrel()->geometry(), button);
    EXPECT_EQ(widget.txtStatus()->geometry(), status);
    // The widget is still 1000 by 600 here, so the list must go back to its designed rectangle
    // without a resize to trigger it.
    widget.setFileListGrows(false);
    EXPECT_EQ(widget.lstFilenames()->geometry(), list);
    EXPECT_EQ(widget.sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
}

// The designed twips at the widget's logical dpi, 1440 to the inch. The suite runs at 96 dpi;
// this case runs once more at 192 (its own test entry, QT_FONT_DPI=192).
TEST_F(UploadDataWidget, ChildrenFollowTheLogicalDpiAndTheTextTheApplicationsFont) {
    // One row per dpi the suite runs at. The 192 row is twice the 96 row: the button's width of
    // 185 pixels is 185 * 15 = 2775 twips, which at 7.5 twips to the pixel gives 370.
    struct Case {
        int dpi;
        QRect button, list, status;
        QSize hint;
    };
    const Case cases[] = {
        {96, {8, 8, 185, 25}, {272, 0, 369, 212}, {0, 190, 273, 23}, {648, 213}},
        {192, {16, 16, 370, 50}, {544, 0, 738, 424}, {0, 380, 546, 46}, {1296, 426}},
    };
    const Case* at = nullptr;
    // Picks the row of the dpi in force. Another dpi leaves the pointer null, and the assertion
    // below ends the test before it is read.
    for (const Case& c : cases)
        at = c.dpi == widget.logicalDpiX() ? &c : at;
    ASSERT_NE(at, nullptr) << "no case for " << widget.logicalDpiX() << " dpi";
    // Where the environment sets a dpi, the widget must really have it. Otherwise a run meant for
    // 192 could pass on the 96 row.
    if (qEnvironmentVariableIsSet("QT_FONT_DPI")) {
        ASSERT_EQ(at->dpi, qEnvironmentVariableIntValue("QT_FONT_DPI"));
    }
    EXPECT_EQ(widget.logicalDpiY(), at->dpi);
    EXPECT_EQ(widget.cmdQuandrel()->geometry(), at->button);
    EXPECT_EQ(widget.lstFilenames()->geometry(), at->list);
    EXPECT_EQ(widget.txtStatus()->geometry(), at->status);
    EXPECT_EQ(widget.sizeHint(), at->hint);
    // The inner size the control reads stays in twips.
    EXPECT_EQ(widget.core().ScaleWidth, Variant(9720.0f));

    // The widget, its list and its status box take the application's font whole. For the button
    // only the family is compared, since its size may be smaller to fit the caption.
    EXPECT_EQ(widget.font(), QApplication::font());
    EXPECT_EQ(widget.lstFilenames()->font(), QApplication::font());
    EXPECT_EQ(widget.txtStatus()->font(), QApplication::font());
    const QPushButton* button = widget.cmdQuandrel();
    EXPECT_EQ(button->font().family(), QApplication::font().family());
    // Either the caption leaves at least 8 pixels of the button's width free, or the font is
    // already down to 6 points, where a caption that is still too wide is accepted.
    EXPECT_TRUE(QFontMetrics(button->font()).horizontalAdvance(button->text()) <=
                    button->width() - 8 ||
                button->font().pointSizeF() <= 6)
        << "the caption fits its button";
}

// Samples single pixels of a rendering instead of comparing whole pictures, so fonts and text
// rendering do not decide the result. The coordinates are those of the 96 dpi layout.
TEST_F(UploadDataWidget, TheRenderedPictureShowsEachChildInItsPlace) {
    widget.resize(648, 213);
    widget.show();
    const QImage picture = widget.grab().toImage();
    // QImage::save makes no directories, so the target must exist first.
    std::filesystem::create_directories(QUANDREL_PICTURE_DIR);
    ASSERT_TRUE(picture.save(QUANDREL_PICTURE_DIR "/upload_data.png"));
    // The light yellow status box fills its rectangle, and only that.
    auto isYellow = [&](int x, int y) { return picture.pixelColor(x, y) == QColor(255, 255, 192); };
    // All three points lie inside the status box, x 0 to 272 and y 190 to 212. The two that must
    // not be yellow lie outside it: y 185 is above its top row and x 290 is past its last column.
    EXPECT_TRUE(isYellow(136, 201));
    EXPECT_TRUE(isYellow(100, 207));
    EXPECT_TRUE(isYellow(260, 205));
    EXPECT_FALSE(isYellow(136, 185)) << "above the status box";
    EXPECT_FALSE(isYellow(290, 201)) << "right of it, in the list";
    // The list's white base starts at its left edge.
    EXPECT_EQ(picture.pixelColor(400, 100), widget.lstFilenames()->palette().color(QPalette::Base));
    // x 250 is left of the list's edge at 272 and y 100 is above the status box, so this point
    // shows the widget's own background.
    EXPECT_NE(picture.pixelColor(250, 100), widget.lstFilenames()->palette().color(QPalette::Base));
}

// Reaches properties, a method and the class information by their names as strings, the way a host
// does that knows the widget only as a QObject.
TEST_F(UploadDataWidget, MembersAreReachableByNameThroughTheMetaObject) {
    EXPECT_EQ(widget.property("Version").toString(), "0.3.3");
    EXPECT_EQ(widget.property("DbMain"), QVariant::fromValue(int16_t(40)));
    // Written through the property and read from the core, which shows that the property keeps no
    // value of its own.
    widget.setProperty("DbMain", QVariant::fromValue(int16_t(12)));
    EXPECT_EQ(widget.core().DbMain, Variant(int16_t(12)));

    receive("a.xml", kPolis);
    // invokeMethod finds a method by its name and the type names of its arguments, so the QString
    // must travel as a QVariant, the type the method declares.
    ASSERT_TRUE(QMetaObject::invokeMethod(&widget, "InputDirectory",
                                          Q_ARG(QVariant, QString::fromStdString(received))));
    EXPECT_EQ(widget.lstFilenames()->count(), 1);

    const QMetaObject* meta = widget.metaObject();
    // A key the class does not declare gives an empty string, so a missing entry fails the
    // comparison.
    auto info = [&](const char* key) {
        return QString(meta->classInfo(meta->indexOfClassInfo(key)).value());
    };
    EXPECT_EQ(info("ClassID"), "{5EEB959D-A31E-4713-A425-AE5A3F19E2E0}");
    EXPECT_EQ(info("InterfaceID"), "{9C37AEFE-302E-49C4-838A-F40243898E93}");
    EXPECT_EQ(info("EventsID"), "{034DBA0A-AF5D-484D-9912-A21171AD4E4C}");
}

// Selects the first and third of three files. Both must be stored and leave the list, while the
// unselected second one stays.
TEST_F(UploadDataWidget, ClickingTheButtonStoresTheSelectedFiles) {
    receive("1.xml", kPolis);
    receive("2.xml", kPolis);
    receive("3.xml", kPolis);
    widget.InputDirectory(QString::fromStdString(received));
    widget.lstFilenames()->item(0)->setSelected(true);
    widget.lstFilenames()->item(2)->setSelected(true);
    // The boxes are scripted before the click, because mouseClick returns only after the button's
    // handler has run. One box comes for the run and one for each selected file.
    boxes().expect("Tryout:0.3.3", 16, "><");
    expectStored((received / "1.xml").string());
    expectStored((received / "3.xml").string());
    QTest::mouseClick(widget.cmdQuandrel(), Qt::LeftButton);
    // An assertion, not an expectation: on an empty list item(0) is null and the next line would
    // dereference it.
    ASSERT_EQ(widget.lstFilenames()->count(), 1);
    EXPECT_EQ(widget.lstFilenames()->item(0)->text(), "2.xml");
}

TEST_F(UploadDataWidget, DoubleClickingAnEntryProcessesItAndDropsIt) {
    receive("1.xml", kPolis);
    widget.InputDirectory(QString::fromStdString(received));
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    QListWidget* list = widget.lstFilenames();
    // visualItemRect answers in viewport coordinates, so the clicks below go to the viewport and
    // not to the list itself. The window is shown first so that the item has its final place.
    const QRect item = list->visualItemRect(list->item(0));
    expectStored((received / "1.xml").string());
    // A double click as a mouse makes it: a click, then the second press that doubles it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(table("Main").size(), 1u);
}

// Needs no widget or database, hence a plain TEST. Each value goes to a QVariant and back and must
// equal what it was.
TEST(VariantConversion, ValuesKeepTheirKindAcrossQt) {
    // The kinds a conversion could easily merge stand side by side: empty, null and missing, and
    // the number 7 in 16 and in 32 bits.
    const Variant values[] = {Variant(),           Variant::null(),     Variant::missing(),
                              Variant(int16_t(7)), Variant(int32_t(7)), Variant(2.5),
                              Variant("tekst"),    Variant(true)};
    for (const Variant& v : values)
        EXPECT_EQ(fromQVariant(toQVariant(v)), v) << v.typeName();
}

}  // namespace
}  // namespace quandrel::qt
