#include "RunWindow.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QApplication>
#include <QIcon>
#include <QScreen>
#include <QTimer>
#include <QtMath>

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

// Where the console opens itself: its frame's corner and its inside's size.
constexpr QPoint kConsoleCorner(243, 119);
constexpr QSize kConsoleSize(572, 481);

// How long after showing the window it is placed again when its frame or the
// screen's free area turn out other than first assumed.
constexpr int kSettleMs = 3000;
constexpr int kFramePollMs = 50;

QMargins FrameMargins(const QWidget& window) {
  const QRect frame = window.frameGeometry();
  const QRect inside = window.geometry();
  return QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                  frame.right() - inside.right(), frame.bottom() - inside.bottom());
}

// The frame's widths given on the command line, in logical pixels.
QMargins LogicalFrame(const std::array<int, 4>& widths, qreal ratio) {
  const auto& [left, right, top, bottom] = widths;
  return QMargins(qRound(left / ratio), qRound(top / ratio), qRound(right / ratio),
                  qRound(bottom / ratio));
}

// The console's frame in logical pixels; `framing` stands for the frame's
// widths where the command line does not give them.
QRect ConsoleFrame(const CommandLine& options, qreal ratio, const QMargins& framing) {
  if (!options.beside) return QRect(kConsoleCorner, kConsoleSize.grownBy(framing));
  const auto& [x, y, width, height] = options.beside->inside;
  const QRect inside = QRectF(x / ratio, y / ratio, width / ratio, height / ratio).toAlignedRect();
  return inside + (options.beside->frame ? LogicalFrame(*options.beside->frame, ratio) : framing);
}

// The screen's free area, less two pixels at the right and bottom at a
// fractional scale: the frame's widths come rounded to logical pixels, and
// the frame's last device pixels would otherwise fall on the task bar.
QRect FreeArea(const QScreen& screen) {
  const int spare = screen.devicePixelRatio() == qFloor(screen.devicePixelRatio()) ? 0 : 2;
  return screen.availableGeometry().adjusted(0, 0, -spare, -spare);
}

// Whether the window at its preferred width, framed by `margins`, fits neither right nor
// left of the console.
bool NoRoomBeside(const QRect& available, const QRect& console, const QMargins& margins) {
  const int wanted = SimulatorWindow::kPreferredSize.grownBy(margins).width();
  return available.right() - console.right() < wanted && console.left() - available.left() < wanted;
}

// Places the window, framed by `margins`, beside the console; narrower where the screen has
// no room beside it for the window's usual layout.
void PlaceBesideConsole(SimulatorWindow& window, const CommandLine& options,
                        const QMargins& margins) {
  const QRect console = ConsoleFrame(options, window.devicePixelRatioF(), margins);
  QScreen* screen = QGuiApplication::screenAt(console.center());
  if (screen == nullptr) screen = window.screen();
  const QRect available = FreeArea(*screen);
  window.SetNarrow(NoRoomBeside(available, console, margins));
  const QRect placed =
      PlaceBeside(available, console, SimulatorWindow::kPreferredSize.grownBy(margins),
                  window.minimumSizeHint().expandedTo(window.minimumSize()).grownBy(margins));
  window.resize(placed.size().shrunkBy(margins));
  window.move(placed.topLeft());
}

// Shows the window beside the console. Until the window manager has framed it,
// its frame is taken to be as wide as the console's; once framed, and when a
// panel changes the screen's free area soon after the start, it is placed again.
void ShowBesideConsole(SimulatorWindow& window, const CommandLine& options) {
  const QMargins assumed = options.beside && options.beside->frame
                               ? LogicalFrame(*options.beside->frame, window.devicePixelRatioF())
                               : QMargins();
  PlaceBesideConsole(window, options, assumed);
  window.show();

  // Everything below ends with the settling time.
  auto* settling = new QObject(&window);
  QTimer::singleShot(kSettleMs, settling, &QObject::deleteLater);
  auto* poll = new QTimer(settling);
  QObject::connect(poll, &QTimer::timeout, settling, [&window, &options, poll, assumed] {
    if (window.frameGeometry() == window.geometry()) return;
    poll->stop();
    if (FrameMargins(window) != assumed) PlaceBesideConsole(window, options, FrameMargins(window));
  });
  poll->start(kFramePollMs);
  QObject::connect(
      window.screen(), &QScreen::availableGeometryChanged, settling,
      [&window, &options] { PlaceBesideConsole(window, options, FrameMargins(window)); });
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
  ShowBesideConsole(window, options);
  return application.exec() == 0 ? 0 : 1;
}

}  // namespace kavro::sim::gui
