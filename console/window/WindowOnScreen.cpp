#include "console/window/WindowOnScreen.h"

#include <algorithm>

#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtMath>

namespace {

// How often and how long to look whether the window manager has framed the
// window (no frame ever comes without a window manager).
constexpr int kFramePollMs = 50;
constexpr int kFrameWaitMs = 3000;

int Clamp(int wanted, int length, int low, int high) {
  return std::max(low, std::min(wanted, high - length + 1));
}

void MoveOnScreen(QWidget& window) {
  // At a fractional scale the frame's widths come rounded to logical pixels:
  // two pixels to spare keep its last device pixels off the task bar.
  const QScreen& screen = *window.screen();
  const int spare = screen.devicePixelRatio() == qFloor(screen.devicePixelRatio()) ? 0 : 2;
  const QRect frame = window.frameGeometry();
  const QPoint corner =
      KeepOnScreen(screen.availableGeometry().adjusted(0, 0, -spare, -spare), frame);
  if (corner != frame.topLeft()) window.move(corner);
}

}  // namespace

QPoint KeepOnScreen(const QRect& available, const QRect& frame) {
  return QPoint(Clamp(frame.left(), frame.width(), available.left(), available.right()),
                Clamp(frame.top(), frame.height(), available.top(), available.bottom()));
}

void ShowOnScreen(QWidget& window) {
  MoveOnScreen(window);
  window.show();
  auto* poll = new QTimer(&window);
  QTimer::singleShot(kFrameWaitMs, poll, &QObject::deleteLater);
  QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
    if (window.frameGeometry() == window.geometry()) return;
    poll->deleteLater();
    MoveOnScreen(window);
  });
  poll->start(kFramePollMs);
}
