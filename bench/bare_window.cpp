// bench_bare_window [--text] — the floor of bench/startup: the least a Qt 6 program does to show a
// window of the application's size, built with the same Qt. It paints once, the application's page
// colour, and with --text also one line in Qt's default font (so that the font system starts as well),
// then waits to be ended.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>

namespace {

class BareWindow : public QRasterWindow {
 public:
  explicit BareWindow(bool text) : text_(text) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(QPoint(0, 0), size()), QColor(0xF4, 0xF6, 0xF3));
    if (text_)
      p.drawText(QPoint(20, 36), QStringLiteral("KeloZarne"));
  }

 private:
  bool text_;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  BareWindow window(app.arguments().contains(QStringLiteral("--text")));
  window.setTitle(QStringLiteral("KeloZarne"));
  const QSize size(440, 620);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize free = area.size() - size;
  window.setGeometry(QRect(area.topLeft() + QPoint(free.width() / 2, free.height() / 2), size));
  window.show();
  return QGuiApplication::exec();
}
