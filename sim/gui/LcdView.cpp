#include "LcdView.h"

#include <QAccessible>
#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "common/qtaccess/ReadOnlyTextAccessible.h"

namespace kavro::sim::gui {

namespace {

struct Colours {
  QColor lightTop, lightBottom, cell, ink;
};

Colours ColoursOf(LcdView::Backlight backlight) {
  if (backlight == LcdView::Backlight::Blue) {
    return {QColor(0x3d, 0x6c, 0xe8), QColor(0x1f, 0x44, 0xb8), QColor(0x2e, 0x58, 0xd4),
            QColor(0xf2, 0xf6, 0xff)};
  }
  return {QColor(0xc4, 0xe0, 0x3c), QColor(0x9c, 0xc2, 0x22), QColor(0xb2, 0xd3, 0x30),
          QColor(0x1d, 0x2a, 0x06)};
}

// The display as a screen reader reads it: a label named "Display" whose text is the two
// lines, one after the other, as the cells show them.
class LcdAccessible : public qtaccess::ReadOnlyTextAccessible {
 public:
  explicit LcdAccessible(LcdView* lcd) : ReadOnlyTextAccessible(lcd, QAccessible::StaticText) {}

 private:
  QString shownText() const override { return static_cast<const LcdView*>(widget())->text(); }
  QString unnamedName() const override { return QStringLiteral("Display"); }
};

QAccessibleInterface* LcdFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("kavro::sim::gui::LcdView")) {
    return new LcdAccessible(static_cast<LcdView*>(object));
  }
  return nullptr;
}

}  // namespace

LcdView::LcdView(QWidget* parent) : QWidget(parent) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(LcdFactory);
    return true;
  }();
  (void)factoryInstalled;
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  SetLines({}, {});
}

QString LcdView::text() const {
  return lines_[0] + u'\n' + lines_[1];
}

void LcdView::SetLines(const QString& line1, const QString& line2) {
  const QString shown[2] = {line1.left(kColumns).leftJustified(kColumns),
                            line2.left(kColumns).leftJustified(kColumns)};
  if (shown[0] == lines_[0] && shown[1] == lines_[1]) return;
  const QString before = text();
  lines_[0] = shown[0];
  lines_[1] = shown[1];
  setToolTip(text());
  update();
  if (QAccessible::isActive()) {
    QAccessibleTextUpdateEvent event(this, 0, before, text());
    QAccessible::updateAccessibility(&event);
  }
}

void LcdView::SetBacklight(Backlight backlight) {
  backlight_ = backlight;
  update();
}

QSize LcdView::sizeHint() const {
  return {2 * kMargin + kColumns * kCellWidth + (kColumns - 1) * kGap,
          2 * kMargin + 2 * kCellHeight + kGap * 2};
}

void LcdView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const Colours colours = ColoursOf(backlight_);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);

  // The bezel, then the backlit glass inside it.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x26, 0x28, 0x2b));
  painter.drawRoundedRect(frame, 8, 8);
  const QRectF glass = frame.adjusted(6, 6, -6, -6);
  QLinearGradient light(glass.topLeft(), glass.bottomLeft());
  light.setColorAt(0, colours.lightTop);
  light.setColorAt(1, colours.lightBottom);
  painter.setBrush(light);
  painter.drawRoundedRect(glass, 4, 4);

  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::TypeWriter);
  font.setPixelSize(kCellHeight - 8);
  font.setBold(true);
  painter.setFont(font);
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const QRectF cell(kMargin + column * (kCellWidth + kGap),
                        kMargin + row * (kCellHeight + kGap * 2), kCellWidth, kCellHeight);
      painter.setPen(Qt::NoPen);
      painter.setBrush(colours.cell);
      painter.drawRect(cell);
      painter.setPen(colours.ink);
      painter.drawText(cell, Qt::AlignCenter, lines_[row].mid(column, 1));
    }
  }
}

}  // namespace kavro::sim::gui
