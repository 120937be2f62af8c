// bench_bare_window [--text | --tick] — the floor of bench/startup and bench/soak: the least a Qt 6
// program does to show a window of the application's size, built with the same Qt. It paints once, the
// application's page colour, and with --text also one line in Qt's default font (so that the font system
// starts as well), then waits to be ended. With --tick it also shows a running timer in the size of the
// app's and repaints only the timer's line once a second, as the app's window does on the clock.
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QTimer>

namespace {

class BareWindow : public QRasterWindow {
 public:
  BareWindow(bool text, bool tick) : text_(text || tick) {
    if (!tick)
      return;
    timer_font_.setPixelSize(44);
    QObject::connect(&tick_, &QTimer::timeout, this, [this] {
      ++seconds_;
      update(TIMER_LINE);
    });
    tick_.start(1000);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.fillRect(e->rect(), QColor(0xF4, 0xF6, 0xF3));
    if (text_)
      p.drawText(QPoint(20, 36), QStringLiteral("KeloZarne"));
    if (tick_.isActive()) {
      p.setFont(timer_font_);
      p.drawText(TIMER_LINE, Qt::AlignLeft | Qt::AlignVCenter,
                 QStringLiteral("%1:%2:%3")
                     .arg(seconds_ / 3600)
                     .arg(seconds_ / 60 % 60, 2, 10, QLatin1Char('0'))
                     .arg(seconds_ % 60, 2, 10, QLatin1Char('0')));
    }
  }

 private:
  static constexpr QRect TIMER_LINE{20, 120, 180, 56};
  bool text_;
  QFont timer_font_;
  QTimer tick_;
  int seconds_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  BareWindow window(app.arguments().contains(QStringLiteral("--text")),
                    app.arguments().contains(QStringLiteral("--tick")));
  window.setTitle(QStringLiteral("KeloZarne"));
  const QSize size(440, 620);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QSize free = area.size() - size;
  window.setGeometry(QRect(area.topLeft() + QPoint(free.width() / 2, free.height() / 2), size));
  window.show();
  return QGuiApplication::exec();
}
