#include "console/window/LiveLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class LiveLabelAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit LiveLabelAccessible(LiveLabel* label)
      : QAccessibleWidget(label, QAccessible::Notification) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return label()->text();
    return QAccessibleWidget::text(t);
  }

  // Text: the whole caption, read-only, without a caret or a selection.
  QString text(int start, int end) const override {
    return label()->text().mid(start, end - start);
  }
  int characterCount() const override { return int(label()->text().size()); }
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override {
    *start = *end = offset;
    return {};
  }

 private:
  const LiveLabel* label() const { return static_cast<const LiveLabel*>(widget()); }
};

}  // namespace

LiveLabel::LiveLabel(QWidget* parent) : QLabel(parent) {}

void LiveLabel::setText(const QString& text) {
  const QString before = QLabel::text();
  QLabel::setText(text);
  if (text == before || !QAccessible::isActive()) return;
  // The whole text goes and the new one comes, as a screen reader expects of a line that is
  // replaced.
  QAccessibleTextUpdateEvent event(this, 0, before, text);
  QAccessible::updateAccessibility(&event);
  // Qt 6.4 has no live region on AT-SPI; a notification that shows is spoken.
  if (!text.isEmpty()) {
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
  }
}

QAccessibleInterface* NewLiveLabelAccessible(LiveLabel* label) {
  return new LiveLabelAccessible(label);
}
