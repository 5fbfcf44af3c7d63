// Files dropped on a check box that takes drops, through the real Qt peer: the drop event's
// local files reach the control's handler in their order, which keeps the first as the
// viewer. A real drag between X clients (XDND) cannot be scripted reliably, so the test
// sends the drop event to the peer's widget itself; from there on the path is the program's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "forms/check_box.h"
#include "forms/form.h"
#include "platform/qt/qt_runtime.h"

namespace robust {
namespace {

struct CheckBoxDropTest : ::testing::Test {
    CheckBoxDropTest() {
        box.setCaption("自动打开得到的图片");
        box.setGeometry({90, 510, 2175, 225});
        box.setToolTipText("xdg-open");
        box.setAcceptsDrops(true);
        box.onFilesDropped = [this](const std::vector<std::string>& files) {
            received = files;
            box.setToolTipText(files.front());
        };
        form.setWidth(3900);
        form.setHeight(1200);
        form.show();
    }
    ~CheckBoxDropTest() override { form.unload(); }

    // The box of the form on the screen; one of an earlier test may still wait for deletion.
    QCheckBox* widget() const {
        for (QWidget* widget : QApplication::allWidgets()) {
            auto* check = qobject_cast<QCheckBox*>(widget);
            if (check && check->isVisible()) return check;
        }
        return nullptr;
    }
    // A drag entering the widget and dropping the urls; whether the drop was taken.
    bool drop(const QList<QUrl>& urls, const QString& text = {}) {
        QCheckBox* target = widget();
        if (!target) return false;
        QMimeData data;
        if (!urls.isEmpty()) data.setUrls(urls);
        if (!text.isEmpty()) data.setText(text);
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    }

    qt::QtRuntime runtime;
    forms::Form form{runtime, "Form1"};
    forms::CheckBox& box = form.add<forms::CheckBox>("ChOp");
    std::vector<std::string> received;
};

TEST_F(CheckBoxDropTest, TwoDroppedFilesMakeTheFirstTheViewer) {
    ASSERT_NE(widget(), nullptr);
    EXPECT_TRUE(widget()->acceptDrops());
    const int value = box.value();
    EXPECT_TRUE(drop({QUrl::fromLocalFile("/opt/view ers/first viewer"),
                      QUrl::fromLocalFile("/usr/bin/second")}));
    EXPECT_EQ(received,
              (std::vector<std::string>{"/opt/view ers/first viewer", "/usr/bin/second"}));
    EXPECT_EQ(box.toolTipText(), "/opt/view ers/first viewer");
    EXPECT_EQ(widget()->toolTip().toStdString(), "/opt/view ers/first viewer");
    EXPECT_EQ(box.value(), value) << "a drop changes the viewer only";
}

TEST_F(CheckBoxDropTest, ADropWithoutLocalFilesChangesNothing) {
    EXPECT_FALSE(drop({QUrl("https://example.org/viewer")}));
    EXPECT_FALSE(drop({}, QStringLiteral("/usr/bin/viewer")));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(box.toolTipText(), "xdg-open");
}

}  // namespace
}  // namespace robust
