// An integer field the operator changes only with its arrows (the buttons or
// the Up and Down keys); its text cannot be typed into, and the mouse wheel
// and the page keys leave it alone, so a stray scroll never changes a value
// that is saved later. setValue() clamps into the range.
#pragma once

#include <QSpinBox>

class SpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit SpinEdit(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};
