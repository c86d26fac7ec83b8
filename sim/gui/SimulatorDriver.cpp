#include "SimulatorDriver.h"

#include <unistd.h>

#include <cerrno>

#include <QSocketNotifier>
#include <QTimer>

#include "OutputPrinter.h"
#include "WakeTime.h"

namespace kavro::sim::gui {

SimulatorDriver::SimulatorDriver(SimulatorOptions options, bool echo, QObject* parent)
    : QObject(parent), options_(std::move(options)), echo_(echo) {
  wake_ = new QTimer(this);
  wake_->setSingleShot(true);
  wake_->setTimerType(Qt::PreciseTimer);
  connect(wake_, &QTimer::timeout, this, &SimulatorDriver::Pump);
  simulator_ = std::make_unique<Simulator>(options_, *this);
  sources_.emplace_back("window");
  window_ = &sources_.back();
}

SimulatorDriver::~SimulatorDriver() {
  // Closing removes the link while it still points at our pseudo-terminal.
  listening_ = false;
  delete lineRead_;
  delete lineWrite_;
  lineRead_ = lineWrite_ = nullptr;
  simulator_->CloseLine();
}

bool SimulatorDriver::Open() {
  listening_ = true;
  const bool open = simulator_->OpenLine();
  lineMayHaveChanged_ = true;
  Pump();
  return open;
}

void SimulatorDriver::AddSource(InputSource source) {
  sources_.push_back(std::move(source));
  QTimer::singleShot(0, this, &SimulatorDriver::Pump);
}

void SimulatorDriver::ReadStandardInput(int fd) {
  sources_.emplace_back("stdin");
  stdin_ = &sources_.back();
  stdinFd_ = fd;
  stdinNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(stdinNotifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[4096];
    const ssize_t n = read(stdinFd_, buffer, sizeof buffer);
    if (n > 0) {
      stdin_->Feed({buffer, static_cast<std::size_t>(n)});
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The end of standard input only stops reading it: the window keeps the line served.
      stdin_->Finish();
      stdinNotifier_->setEnabled(false);
    }
    Pump();
  });
}

void SimulatorDriver::WatchSignals(int fd) {
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
    notifier->setEnabled(false);
    emit quitRequested();
  });
}

std::string SimulatorDriver::Run(const InputCommand& command) {
  if (std::holds_alternative<Quit>(command)) {
    QMetaObject::invokeMethod(this, &SimulatorDriver::quitRequested, Qt::QueuedConnection);
    return {};
  }
  return simulator_->Execute(command, Clock::now());
}

void SimulatorDriver::Execute(const InputCommand& command) {
  const std::string error = Run(command);
  if (!error.empty()) Complain(error);
  Pump();
}

void SimulatorDriver::RunLine(const QString& line) {
  window_->Feed(line.toStdString() + '\n');
  Pump();
}

void SimulatorDriver::Complain(const std::string& message) {
  OnError(message);
}

void SimulatorDriver::Pump() {
  const auto now = Clock::now();
  const auto execute = [this](const InputCommand& command) { return Run(command); };
  const auto complain = [this](const std::string& message) { Complain(message); };
  for (InputSource& source : sources_) source.Run(now, execute, complain);
  simulator_->Tick(now);
  WatchLine();

  WakeTime wake = simulator_->NextWake();
  for (const InputSource& source : sources_) wake = Earliest(wake, source.NextWake());
  if (!wake) {
    wake_->stop();
    return;
  }
  wake_->start(WaitMilliseconds(wake, Clock::now()));
}

void SimulatorDriver::WatchLine() {
  const int fd = simulator_->lineFd();
  if (lineMayHaveChanged_ || fd != watchedFd_) {
    lineMayHaveChanged_ = false;
    // Either notifier may be the one whose signal is running now.
    for (QSocketNotifier* old : {lineRead_, lineWrite_}) {
      if (old == nullptr) continue;
      old->setEnabled(false);
      old->deleteLater();
    }
    lineRead_ = lineWrite_ = nullptr;
    watchedFd_ = fd;
    if (fd >= 0) {
      lineRead_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
      connect(lineRead_, &QSocketNotifier::activated, this, [this] {
        // Never spin on a line that keeps failing: take it down as if unplugged.
        if (!simulator_->ReadLine(Clock::now())) simulator_->CloseLine();
        Pump();
      });
      lineWrite_ = new QSocketNotifier(fd, QSocketNotifier::Write, this);
      connect(lineWrite_, &QSocketNotifier::activated, this, [this] {
        simulator_->WriteLine(Clock::now());
        Pump();
      });
    }
    emit lineChanged();
  }
  if (lineWrite_) lineWrite_->setEnabled(simulator_->wantsWrite());
}

void SimulatorDriver::OnLine(const std::string& line) {
  if (echo_) PrintOutputLine(line);
  const QString text = QString::fromStdString(line);
  if (!listening_) backlog_ << text;
  emit lineOut(text);
}

void SimulatorDriver::OnError(const std::string& message) {
  if (echo_) PrintComplaint(message);
  emit errorOut(QString::fromStdString(message));
}

void SimulatorDriver::OnChanged(std::uint8_t terminal) {
  emit terminalChanged(terminal);
}

void SimulatorDriver::OnLineOpenChanged(bool) {
  // The next pump watches the new descriptor and tells the window.
  lineMayHaveChanged_ = true;
}

}  // namespace kavro::sim::gui
