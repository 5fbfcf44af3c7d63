// A window for tests showing known pixels: each device pixel's colour follows from its place
// in the window. A line "flip" on standard input inverts the colours, so a test can tell a
// frozen picture from the live screen. Each paint is told on standard output: "painted 0" (or
// 1 when flipped), then "at R", Qt's device-pixel ratio for it.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

class PatternWindow : public QWidget {
  public:
    void flip() {
        flipped_ = !flipped_;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatioF();
        QImage image(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio),
                     QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb colour = qRgb((x * 7) & 0xFF, (y * 5) & 0xFF, (x + 3 * y) & 0xFF);
                row[x] = flipped_ ? (~colour | 0xFF000000u) : colour;
            }
        }
        image.setDevicePixelRatio(ratio);
        QPainter(this).drawImage(0, 0, image);
        // Then the scale it was drawn at: Qt may draw a window before it knows its output's.
        std::printf("painted %d\nat %g %dx%d\n", flipped_ ? 1 : 0, ratio, width(), height());
        std::fflush(stdout);
    }

  private:
    bool flipped_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("grab-test-pattern"));
    PatternWindow window;
    window.setWindowTitle(QStringLiteral("pattern"));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        if (std::string(buffer, static_cast<std::size_t>(got)).find("flip") != std::string::npos) {
            window.flip();
        }
    });
    window.show();
    return QApplication::exec();
}
