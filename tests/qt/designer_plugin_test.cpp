// The Qt Designer plugin offers UploadData in the widget box and makes working controls.
#include <gtest/gtest.h>

#include <QPluginLoader>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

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

}  // namespace
}  // namespace quandrel::qt
