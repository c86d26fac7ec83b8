#include "app/SpinEdit.h"

#include <QLineEdit>

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
  // Read-only text, live arrows: QAbstractSpinBox::setReadOnly would stop
  // the arrows as well.
  lineEdit()->setReadOnly(true);
}
