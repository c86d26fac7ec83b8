#include "WindowPlacement.h"

#include <algorithm>

namespace kavro::sim::gui {

namespace {

// A start coordinate for a length inside [low, high], as near `wanted` as fits.
int Clamp(int wanted, int length, int low, int high) {
  return std::max(low, std::min(wanted, high - length + 1));
}

int Area(const QRect& r) {
  return r.isEmpty() ? 0 : r.width() * r.height();
}

}  // namespace

QRect PlaceBeside(const QRect& available, const QRect& console, QSize preferred, QSize minimum) {
  // A window larger than the screen is cut to it; the window may not shrink
  // below its minimum, but the screen bounds it first.
  preferred = preferred.boundedTo(available.size());
  minimum = minimum.boundedTo(preferred);

  // The free bands on each side of the console, in order of preference,
  // with the window's frame placed against the console in each.
  struct Side {
    QRect band;
    bool vertical;  // the window stands to the left or right
  };
  const Side sides[] = {
      {QRect(QPoint(console.right() + 1, available.top()), available.bottomRight()), true},
      {QRect(available.topLeft(), QPoint(console.left() - 1, available.bottom())), true},
      {QRect(QPoint(available.left(), console.bottom() + 1), available.bottomRight()), false},
      {QRect(available.topLeft(), QPoint(available.right(), console.top() - 1)), false},
  };
  const auto placeIn = [&](const Side& side, QSize size) {
    const QRect& band = side.band;
    const bool before = band.right() < console.left() || band.bottom() < console.top();
    int x, y;
    if (side.vertical) {
      x = before ? band.right() - size.width() + 1 : band.left();
      y = Clamp(console.top(), size.height(), band.top(), band.bottom());
    } else {
      x = Clamp(console.left(), size.width(), band.left(), band.right());
      y = before ? band.bottom() - size.height() + 1 : band.top();
    }
    return QRect(QPoint(x, y), size);
  };

  // The whole window beside, below or above.
  for (const Side& side : sides) {
    if (side.band.width() >= preferred.width() && side.band.height() >= preferred.height()) {
      return placeIn(side, preferred);
    }
  }
  // Shrunk into the side where it keeps the most of itself.
  QRect best;
  for (const Side& side : sides) {
    if (side.band.width() < minimum.width() || side.band.height() < minimum.height()) continue;
    const QRect placed = placeIn(side, preferred.boundedTo(side.band.size()));
    if (Area(placed) > Area(best)) best = placed;
  }
  if (!best.isNull()) return best;

  // Over the console: against the screen's left or right edge, at its
  // minimum width and as tall as it wants (a shorter window would not cover
  // less of the console, which it spans), where it covers the least of the
  // console. Never across the console's top or bottom, which would hide its
  // title bar and tabs or its buttons and status lines.
  const int top = Clamp(console.top(), preferred.height(), available.top(), available.bottom());
  const QSize size(minimum.width(), preferred.height());
  const QRect right(QPoint(available.right() - size.width() + 1, top), size);
  const QRect left(QPoint(available.left(), top), size);
  return Area(left & console) < Area(right & console) ? left : right;
}

}  // namespace kavro::sim::gui
