#include "app/Panel.h"

#include <QPainter>

Panel::Panel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setLineWidth(1);
  // A panel covers what lies beneath it.
  setAutoFillBackground(true);
}

void Panel::setCaption(const QString& caption) {
  caption_ = caption;
  update();
}

void Panel::setAlignment(Qt::Alignment alignment) {
  alignment_ = alignment;
  update();
}

void Panel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(contentsRect(), int(alignment_) | Qt::TextSingleLine, caption_);
}
