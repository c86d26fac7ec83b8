/*
 * Answers Qt's accessibility queries from the two strings a subclass supplies: shownText() for the
 * text interface and unnamedName() as the fallback name.
 */
#include "common/qtaccess/ReadOnlyTextAccessible.h"

#include <QWidget>

namespace kavro::qtaccess {

ReadOnlyTextAccessible::ReadOnlyTextAccessible(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role) {}

// The cast must name the interface: its base subobject has its own address, which a plain `this`
// turned into void* would lose.
void* ReadOnlyTextAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString ReadOnlyTextAccessible::text(QAccessible::Text t) const {
  if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return unnamedName();
  return QAccessibleWidget::text(t);
}

QString ReadOnlyTextAccessible::text(int start, int end) const {
  // `end` is exclusive: 2 and 5 give the three characters 2, 3 and 4.
  return shownText().mid(start, end - start);
}

int ReadOnlyTextAccessible::characterCount() const {
  return int(shownText().size());
}

void ReadOnlyTextAccessible::selection(int, int* start, int* end) const {
  *start = *end = 0;
}

QString ReadOnlyTextAccessible::attributes(int offset, int* start, int* end) const {
  *start = *end = offset;
  return {};
}

}  // namespace kavro::qtaccess
