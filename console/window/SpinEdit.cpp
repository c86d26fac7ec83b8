#include "console/window/SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
  // Read-only text, live arrows: QAbstractSpinBox::setReadOnly would stop
  // the arrows as well.
  lineEdit()->setReadOnly(true);
  // A wheel turned over the field does not take the focus there either.
  setFocusPolicy(Qt::StrongFocus);
  lineEdit()->setFocusPolicy(Qt::StrongFocus);
}

void SpinEdit::wheelEvent(QWheelEvent* event) {
  // Whatever lies beneath may scroll; the value stays.
  event->ignore();
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
    event->ignore();
    return;
  }
  QSpinBox::keyPressEvent(event);
}
