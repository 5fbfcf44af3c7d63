/*
 * Builds a modal message box from the program's name, an extra line, the system's name and the
 * running Qt version, and asks the runtime to turn the icon handle into a picture.
 */
#include "platform/qt/qt_system_about.h"

#include <QMessageBox>
#include <QSysInfo>
#include <QWidget>

#include "platform/qt/qt_runtime.h"

namespace qt {

void QtSystemAbout::show(forms::NativeHandle owner, const std::string& appText,
                         const std::string& extraText, forms::NativeHandle icon) {
    // An owner that is no widget of this process also gives no parent.
    QWidget* parent = owner ? QWidget::find(static_cast<WId>(owner)) : nullptr;
    const QString app = QString::fromStdString(appText);
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("关于 ") + app);
    box.setText(QStringLiteral("<b>%1</b>").arg(app.toHtmlEscaped()));
    // The extra text stays outside the template, so a "%1" in it is not taken for a placeholder.
    box.setInformativeText(
        QString::fromStdString(extraText).toHtmlEscaped() +
        QStringLiteral("<br><br>%1<br>Qt %2")
            .arg(QSysInfo::prettyProductName().toHtmlEscaped(), QString::fromLatin1(qVersion())));
    // A handle the runtime does not know gets the standard information icon.
    if (const QIcon* picture = runtime_.icon(icon)) {
        box.setIconPixmap(picture->pixmap(64, 64));
    } else {
        box.setIcon(QMessageBox::Information);
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

}  // namespace qt
