// What a screen reader reads of a widget that shows text it cannot edit (the console's
// status line and event labels, the simulator's display): Qt's accessible text interface
// over the whole text, read-only, with no caret and no selection. A widget of Qt's own
// offers this only for its labels; ours draw or announce their text themselves.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>

namespace kavro::qtaccess {

class ReadOnlyTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  ReadOnlyTextAccessible(QWidget* widget, QAccessible::Role role);

  void* interface_cast(QAccessible::InterfaceType type) override;
  // The name is the widget's accessible name, else unnamedName().
  QString text(QAccessible::Text t) const override;

  QString text(int start, int end) const override;
  int characterCount() const override;
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  void selection(int, int* start, int* end) const override;
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start, int* end) const override;

 protected:
  // The text as the widget shows it.
  virtual QString shownText() const = 0;
  // The name of a widget that was given no accessible name.
  virtual QString unnamedName() const = 0;
};

}  // namespace kavro::qtaccess
