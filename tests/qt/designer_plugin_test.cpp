// The Qt Designer plugin offers UploadData in the widget box and makes working controls.
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QPluginLoader>
#include <QtDesigner/QDesignerComponents>
#include <QtDesigner/QDesignerFormEditorInterface>
#include <QtDesigner/QDesignerPropertySheetExtension>
#include <QtDesigner/QExtensionManager>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>
#include <memory>

#include "support/fixture.h"
#include "upload_data_widget.h"

namespace quandrel::qt {
namespace {

using DesignerPlugin = testing::PlatformTest;

TEST_F(DesignerPlugin, OffersUploadDataInTheWidgetBox) {
    QPluginLoader loader(QUANDREL_DESIGNER_PLUGIN);
    ASSERT_TRUE(loader.load()) << loader.errorString().toStdString();
    auto* entry = qobject_cast<QDesignerCustomWidgetInterface*>(loader.instance());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name(), "quandrel::qt::UploadData");
    EXPECT_EQ(entry->group(), "QuandrelOCX");
    EXPECT_FALSE(entry->isContainer());
    EXPECT_EQ(entry->includeFile(), "upload_data_widget.h");
    // Quandrel's own icon in the widget box, drawn from its SVG.
    EXPECT_FALSE(entry->icon().pixmap(22, 22).isNull());
    QWidget parent;
    QWidget* made = entry->createWidget(&parent);
    ASSERT_NE(qobject_cast<UploadData*>(made), nullptr);
    EXPECT_EQ(made->property("Version").toString(), "0.3.3");
}

// Designer's property editor edits plain types only: the host's properties reach it as such,
// through the sheet Designer's own core asks for, and what it sets reaches the control.
TEST_F(DesignerPlugin, ThePropertyEditorGetsTheHostsPropertiesAndAPlacedControlIsNamedUploadData) {
    QPluginLoader loader(QUANDREL_DESIGNER_PLUGIN);
    auto* entry = qobject_cast<QDesignerCustomWidgetInterface*>(loader.instance());
    ASSERT_NE(entry, nullptr);
    std::unique_ptr<QDesignerFormEditorInterface> core(
        QDesignerComponents::createFormEditor(nullptr));
    entry->initialize(core.get());
    QWidget parent;
    auto* made = qobject_cast<UploadData*>(entry->createWidget(&parent));
    ASSERT_NE(made, nullptr);
    auto* sheet = qt_extension<QDesignerPropertySheetExtension*>(core->extensionManager(), made);
    ASSERT_NE(sheet, nullptr);
    struct Case {
        const char* name;
        QMetaType::Type type;
        QVariant set;
    } cases[] = {{"ScaleWidth", QMetaType::Double, 4860.0},
                 {"ScaleHeight", QMetaType::Double, 1560.0},
                 {"Version", QMetaType::QString, QString("0.3.4")},
                 {"DbMain", QMetaType::Int, 12},
                 {"fileListGrows", QMetaType::Bool, true}};
    for (const auto& c : cases) {
        const int index = sheet->indexOf(c.name);
        ASSERT_GE(index, 0) << c.name;
        EXPECT_TRUE(sheet->isVisible(index)) << c.name;
        EXPECT_EQ(sheet->property(index).metaType().id(), c.type) << c.name;
        sheet->setProperty(index, c.set);
        EXPECT_EQ(sheet->property(index), c.set) << c.name;
    }
    EXPECT_EQ(made->core().DbMain.toText(), "12") << "the control's own property";
    EXPECT_EQ(made->core().Version.toText(), "0.3.4");

    // Placed as "uploadData" (uic makes a member of that name) at its designed size, within
    // Designer's new main window form (800 by 600).
    QDomDocument xml;
    ASSERT_TRUE(xml.setContent(entry->domXml()));
    const QDomElement widget = xml.documentElement().firstChildElement("widget");
    EXPECT_EQ(widget.attribute("class"), "quandrel::qt::UploadData");
    EXPECT_EQ(widget.attribute("name"), "uploadData");
    const QDomElement rect = widget.firstChildElement("property").firstChildElement("rect");
    const QSize placed(rect.firstChildElement("width").text().toInt(),
                       rect.firstChildElement("height").text().toInt());
    EXPECT_EQ(placed, UploadData().sizeHint());
    EXPECT_TRUE(QRect(0, 0, 800, 600).contains(QRect(QPoint(0, 0), placed)));
}

}  // namespace
}  // namespace quandrel::qt
