#include "app/WindowOnScreen.h"

#include <algorithm>

#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace {

// How often and how long to look whether the window manager has framed the
// window (no frame ever comes without a window manager).
constexpr int kFramePollMs = 50;
constexpr int kFrameWaitMs = 3000;

int Clamp(int wanted, int length, int low, int high) {
  return std::max(low, std::min(wanted, high - length + 1));
}

void MoveOnScreen(QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QPoint corner = KeepOnScreen(window.screen()->availableGeometry(), frame);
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
