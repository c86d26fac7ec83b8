// The simulator's output lines with the time each came, newest at the bottom; the oldest
// lines go once there are more than kMaxLines.
#pragma once

#include <QPlainTextEdit>
#include <QTime>

namespace kavro::sim::gui {

class TrafficLog : public QPlainTextEdit {
  Q_OBJECT

 public:
  static constexpr int kMaxLines = 5000;

  explicit TrafficLog(QWidget* parent = nullptr);

  void AddLine(const QString& line, const QTime& at = QTime::currentTime());
  // A complaint (a bad input line, a line failure), in red.
  void AddError(const QString& message, const QTime& at = QTime::currentTime());

 private:
  void Append(const QString& text, const QColor& colour);
};

}  // namespace kavro::sim::gui
