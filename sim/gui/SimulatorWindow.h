// kavro-sim's window: one tab per emulated terminal, the traffic on the line below them,
// and a field for input lines.
#pragma once

#include <map>

#include <QMainWindow>

class QLineEdit;
class QSplitter;
class QTabWidget;
class QTimer;

namespace kavro::sim::gui {

class SimulatorDriver;
class TerminalPanel;
class TrafficLog;

class SimulatorWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit SimulatorWindow(SimulatorDriver& driver, QWidget* parent = nullptr);

  // The size it opens at where the screen has room.
  static constexpr QSize kPreferredSize{540, 680};

  // Lays the terminals' panels out narrower (see TerminalPanel::SetNarrow) or back.
  void SetNarrow(bool narrow);

  TerminalPanel* panel(int terminal) const;
  TrafficLog* traffic() const { return traffic_; }
  QTabWidget* tabs() const { return tabs_; }

 private:
  void UpdateTitle();
  void RefreshAll();

  SimulatorDriver& driver_;
  QSplitter* splitter_ = nullptr;
  QTabWidget* tabs_ = nullptr;
  bool narrow_ = false;
  std::map<int, TerminalPanel*> panels_;
  TrafficLog* traffic_ = nullptr;
  QLineEdit* command_ = nullptr;
  QTimer* clock_ = nullptr;
};

}  // namespace kavro::sim::gui
