// An integer field the operator changes only with its arrows (or the arrow
// keys); its text cannot be typed into. setValue() clamps into the range.
#pragma once

#include <QSpinBox>

class SpinEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit SpinEdit(QWidget* parent = nullptr);
};
