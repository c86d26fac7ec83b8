// A round indicator lamp: lit in its colour, or dark.
#pragma once

#include <QColor>
#include <QWidget>

namespace kavro::sim::gui {

class Lamp : public QWidget {
  Q_OBJECT

 public:
  explicit Lamp(QColor colour, QWidget* parent = nullptr);

  void SetLit(bool lit);
  bool lit() const { return lit_; }

  QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour_;
  bool lit_ = false;
};

}  // namespace kavro::sim::gui
