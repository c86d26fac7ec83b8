#include "console_driver.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

void PrepareConsoleApplication(std::vector<MessageBoxRequest>& boxes) {
  QApplication::setApplicationName(QStringLiteral("Ejemplo de Aplicación Online"));
  SetMessageBoxHook([&boxes](const MessageBoxRequest& box) { boxes.push_back(box); });
}

ScratchWorkingDirectory::ScratchWorkingDirectory() : previous_(QDir::currentPath()) {
  QDir::setCurrent(directory_.path());
}

ScratchWorkingDirectory::~ScratchWorkingDirectory() {
  QDir::setCurrent(previous_);
}

bool WaitForSim(SimProcess& sim, const std::string& prefix, std::size_t count, int limitMs) {
  QElapsedTimer elapsed;
  elapsed.start();
  while (sim.Count(prefix) < count) {
    if (elapsed.elapsed() > limitMs) {
      // What the simulator did say tells why the line it was waited for never came.
      qWarning("no line \"%s\" from the simulator; it said:", prefix.c_str());
      for (const std::string& line : sim.Lines()) qWarning("  %s", line.c_str());
      return false;
    }
    QTest::qWait(10);
  }
  return true;
}

std::vector<std::string> CommandsFrom(SimProcess& sim, std::size_t from) {
  std::vector<std::string> out;
  const auto lines = sim.Lines();
  for (std::size_t i = from; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("T1 ", 0) != 0) continue;
    if (line.rfind("T1 event", 0) == 0 || line.rfind("T1 reset", 0) == 0 ||
        line.rfind("T1 repeat", 0) == 0)
      continue;
    out.push_back(line);
  }
  return out;
}

QPushButton* ConsoleDriver::Button(const char* name) const {
  return console_->findChild<QPushButton*>(QString::fromLatin1(name));
}

QLineEdit* ConsoleDriver::Edit(const char* name) const {
  return console_->findChild<QLineEdit*>(QString::fromLatin1(name));
}

QLabel* ConsoleDriver::Label(const char* name) const {
  return console_->findChild<QLabel*>(QString::fromLatin1(name));
}

void ConsoleDriver::Click(const char* name) const {
  QPushButton* button = Button(name);
  QVERIFY2(button != nullptr, name);
  button->click();
}

QString ConsoleDriver::Status() const {
  return Label("lblStatus")->text();
}

QColor ConsoleDriver::StatusColour() const {
  return Label("lblStatus")->palette().color(QPalette::WindowText);
}
