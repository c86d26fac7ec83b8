#include "RunWindow.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>

#include "SimulatorDriver.h"
#include "SimulatorWindow.h"

namespace kavro::sim::gui {

namespace {

bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

}  // namespace

int RunWindow(const CommandLine& options, InputSource script, int signalFd, int argc, char** argv) {
  if (!HasDisplay()) {
    std::fputs("kavro-sim: --gui needs a display (DISPLAY is not set)\n", stderr);
    return 1;
  }
  // Started in the background of an interactive shell, reading the terminal would stop
  // the process; it gets an error instead and standard input simply ends.
  signal(SIGTTIN, SIG_IGN);

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kavro-sim"));

  SimulatorDriver driver(options.simulator);
  SimulatorWindow window(driver);
  if (!driver.Open()) return 1;
  if (!options.script.empty()) driver.AddSource(std::move(script));
  driver.ReadStandardInput(STDIN_FILENO);
  driver.WatchSignals(signalFd);
  window.show();
  return application.exec() == 0 ? 0 : 1;
}

}  // namespace kavro::sim::gui
