#include "RunWindow.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>

#include "SimulatorDriver.h"
#include "SimulatorWindow.h"
#include "WindowPlacement.h"

// The icon is compiled into this static library; registered by name, from
// outside any namespace.
static void InitIcon() {
  Q_INIT_RESOURCE(simicon);
}

namespace kavro::sim::gui {

namespace {

bool HasDisplay() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

// Where the console's window lies, inside its frame, in logical pixels: as
// given on the command line, else where the console opens itself.
QRect ConsoleWindow(const CommandLine& options, const QScreen& screen) {
  if (!options.beside) return QRect(243, 119, 572, 481);
  const auto& [x, y, width, height] = *options.beside;
  const qreal ratio = screen.devicePixelRatio();
  return QRectF(x / ratio, y / ratio, width / ratio, height / ratio).toAlignedRect();
}

// Places the window beside the console, its frame and the console's taken
// as the window's own frame margins (zero before the window manager has
// framed it).
void PlaceBesideConsole(QWidget& window, const QRect& console) {
  QScreen* screen = QGuiApplication::screenAt(console.center());
  if (screen == nullptr) screen = window.screen();
  const QRect frame = window.frameGeometry();
  const QRect inside = window.geometry();
  const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(),
                         frame.right() - inside.right(), frame.bottom() - inside.bottom());
  const QRect placed =
      PlaceBeside(screen->availableGeometry(), console + margins,
                  SimulatorWindow::kPreferredSize.grownBy(margins),
                  window.minimumSizeHint().expandedTo(window.minimumSize()).grownBy(margins));
  window.resize(placed.size().shrunkBy(margins));
  window.move(placed.topLeft());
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
  // The window's class (WM_CLASS) and the desktop entry it belongs to.
  QApplication::setApplicationName(QStringLiteral("kavro-sim"));
  QGuiApplication::setDesktopFileName(QStringLiteral("kavro-sim"));
  InitIcon();
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icon/kavro-sim.svg")));

  SimulatorDriver driver(options.simulator);
  SimulatorWindow window(driver);
  if (!driver.Open()) return 1;
  if (!options.script.empty()) driver.AddSource(std::move(script));
  driver.ReadStandardInput(STDIN_FILENO);
  driver.WatchSignals(signalFd);
  const QRect console = ConsoleWindow(options, *window.screen());
  PlaceBesideConsole(window, console);
  window.show();
  // Once framed, placed again with the frame's true measures.
  QTimer::singleShot(500, &window, [&window, console] {
    if (window.frameGeometry() != window.geometry()) PlaceBesideConsole(window, console);
  });
  return application.exec() == 0 ? 0 : 1;
}

}  // namespace kavro::sim::gui
