// A label whose text is news: the status line and the received-data labels.
// A screen reader hears each new text, as it hears text typed into a field:
// the label offers its text as accessible text and reports every change of
// it (on AT-SPI, object:text-changed), which a plain QLabel does not.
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
