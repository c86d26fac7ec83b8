// A 2 x 16 character LCD: a backlit panel with a grid of character cells.
#pragma once

#include <QString>
#include <QWidget>

#include "common/protocol/DisplayMessage.h"

namespace kavro::sim::gui {

class LcdView : public QWidget {
  Q_OBJECT

 public:
  enum class Backlight { Green, Blue };

  explicit LcdView(QWidget* parent = nullptr);

  // Each line is shown in 16 cells; shorter lines are padded, longer ones cut.
  void SetLines(const QString& line1, const QString& line2);
  QString line(int index) const { return lines_[index]; }
  // Both lines, with a line break between them: what a screen reader reads.
  QString text() const;
  void SetBacklight(Backlight backlight);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr int kColumns = static_cast<int>(protocol::kDisplayColumns);
  static constexpr int kCellWidth = 21, kCellHeight = 32, kGap = 2, kMargin = 14;

  QString lines_[2];
  Backlight backlight_ = Backlight::Green;
};

}  // namespace kavro::sim::gui
