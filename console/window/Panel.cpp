#include "console/window/Panel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QtMath>
#include <utility>

#include <qdrawutil.h>
#include "console/window/ApplicationFont.h"

namespace {
constexpr int kClientEdge = 2;  // the sunken edge of a single border
constexpr int kBevel = 1;       // the raised bevel
}  // namespace

Panel::Panel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
  setLineWidth(kBevel);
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

void Panel::setSingleBorder(bool single) {
  singleBorder_ = single;
  // The edge and the bevel are drawn here; the frame adds nothing of its own.
  setFrameShape(single ? QFrame::NoFrame : QFrame::Panel);
  const int margin = single ? kClientEdge + kBevel : 0;
  setContentsMargins(margin, margin, margin, margin);
  update();
}

QPoint Panel::clientOrigin() const {
  return singleBorder_ ? QPoint(kClientEdge, kClientEdge) : QPoint(0, 0);
}

void Panel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  if (singleBorder_) {
    qDrawWinPanel(&painter, rect(), palette(), true);
    qDrawShadePanel(&painter, rect().adjusted(kClientEdge, kClientEdge, -kClientEdge, -kClientEdge),
                    palette(), false, kBevel);
  }
  if (caption_.isEmpty()) return;
  painter.setPen(palette().color(QPalette::WindowText));
  // Word by word: the caption's runs of spaces place its words, so each
  // space is as wide as in the font the form was laid out in.
  const QFontMetricsF metrics(font());
  const qreal space = SpaceWidth(font());
  QList<std::pair<qreal, QString>> words;  // left edge from the caption's start, word
  qreal x = 0;
  for (qsizetype start = 0; start < caption_.size();) {
    const bool spaces = caption_[start] == QLatin1Char(' ');
    qsizetype end = start;
    while (end < caption_.size() && (caption_[end] == QLatin1Char(' ')) == spaces) ++end;
    if (spaces) {
      x += space * qreal(end - start);
    } else {
      const QString word = caption_.mid(start, end - start);
      words.append({x, word});
      x += metrics.horizontalAdvance(word);
    }
    start = end;
  }
  const QRect line = QStyle::alignedRect(layoutDirection(), alignment_,
                                         QSize(qCeil(x), qCeil(metrics.height())), contentsRect());
  for (const auto& [left, word] : words) {
    painter.drawText(QPointF(line.left() + left, line.top() + metrics.ascent()), word);
  }
}
