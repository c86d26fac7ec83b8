// A label whose text is news: the status line and the received-data labels.
// A screen reader hears each new text without moving there: the label is a
// notification that offers its text as accessible text, reports every change
// of it (on AT-SPI, object:text-changed) and shows itself again with each new
// text (object:state-changed:showing), which is what Orca speaks. A plain
// QLabel only renames itself, which Orca reads only where the focus is.
#pragma once

#include <QLabel>

class QAccessibleInterface;

class LiveLabel : public QLabel {
  Q_OBJECT

 public:
  explicit LiveLabel(QWidget* parent = nullptr);

  // Hides QLabel::setText, so that every text the window sets through this
  // class is reported; the shown text is QLabel's.
  void setText(const QString& text);
};

// The accessible interface of every LiveLabel (the console's accessibility
// factory hands it out).
QAccessibleInterface* NewLiveLabelAccessible(LiveLabel* label);
