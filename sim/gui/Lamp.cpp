#include "Lamp.h"

#include <QPainter>
#include <QRadialGradient>

namespace kavro::sim::gui {

Lamp::Lamp(QColor colour, QWidget* parent) : QWidget(parent), colour_(colour) {
  setFixedSize(sizeHint());
}

void Lamp::SetLit(bool lit) {
  if (lit == lit_) return;
  lit_ = lit;
  update();
}

void Lamp::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF disc = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
  QRadialGradient glow(disc.center() - QPointF(2, 2), disc.width() / 2);
  const QColor base = lit_ ? colour_ : QColor(0x6b, 0x6e, 0x72);
  glow.setColorAt(0, base.lighter(lit_ ? 160 : 130));
  glow.setColorAt(1, lit_ ? base : base.darker(130));
  painter.setPen(QPen(QColor(0x3a, 0x3c, 0x40), 1));
  painter.setBrush(glow);
  painter.drawEllipse(disc);
}

}  // namespace kavro::sim::gui
