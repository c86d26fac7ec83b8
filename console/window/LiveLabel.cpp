#include "console/window/LiveLabel.h"

#include <QAccessible>

#include "common/qtaccess/ReadOnlyTextAccessible.h"

namespace {

// Announced as a notification; named by its text unless given a name.
class LiveLabelAccessible : public kavro::qtaccess::ReadOnlyTextAccessible {
 public:
  explicit LiveLabelAccessible(LiveLabel* label)
      : ReadOnlyTextAccessible(label, QAccessible::Notification) {}

 private:
  QString shownText() const override { return static_cast<const LiveLabel*>(widget())->text(); }
  QString unnamedName() const override { return shownText(); }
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
