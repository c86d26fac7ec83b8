// Driving the real console from a test: its controls by object name, the status line, and
// the simulator's output while the console's event loop keeps running.
#pragma once

#include <QColor>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <string>
#include <vector>

#include "console/window/MessageBoxes.h"
#include "library_sim_process.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The application name as the program sets it, and every message box recorded in `boxes`
// instead of shown.
void PrepareConsoleApplication(std::vector<MessageBoxRequest>& boxes);

// A fresh working directory for one case (the console keeps its settings file there); the
// previous one is current again once this is gone.
class ScratchWorkingDirectory {
 public:
  ScratchWorkingDirectory();
  ~ScratchWorkingDirectory();
  ScratchWorkingDirectory(const ScratchWorkingDirectory&) = delete;
  ScratchWorkingDirectory& operator=(const ScratchWorkingDirectory&) = delete;

 private:
  QTemporaryDir directory_;
  QString previous_;
};

// Waits for `count` simulator lines starting with `prefix`, running the event loop meanwhile.
bool WaitForSim(SimProcess& sim, const std::string& prefix, std::size_t count = 1,
                int limitMs = 10000);

// The simulator's lines after `from` that are commands carried out.
std::vector<std::string> CommandsFrom(SimProcess& sim, std::size_t from);

// Mixed into a test class; Drive() names the console window the helpers act on.
class ConsoleDriver {
 protected:
  void Drive(QWidget& console) { console_ = &console; }

  QPushButton* Button(const char* name) const;
  QLineEdit* Edit(const char* name) const;
  QLabel* Label(const char* name) const;
  void Click(const char* name) const;  // fails the running test if there is no such button
  QString Status() const;
  QColor StatusColour() const;

 private:
  QWidget* console_ = nullptr;
};
