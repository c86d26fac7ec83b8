// Runs a Simulator from Qt's event loop: socket notifiers on the line, a timer at its next
// wake, the input sources (a script, standard input, the window's command field), the
// signal pipe. Prints every output line on standard output and every complaint on standard
// error, as the command-line simulator does, and passes them on as signals.
#pragma once

#include <list>
#include <memory>

#include <QObject>
#include <QStringList>

#include "InputSource.h"
#include "Simulator.h"

class QSocketNotifier;
class QTimer;

namespace kavro::sim::gui {

class SimulatorDriver : public QObject, public SimulatorListener {
  Q_OBJECT

 public:
  // echo: print the output lines and complaints (off in tests).
  explicit SimulatorDriver(SimulatorOptions options, bool echo = true, QObject* parent = nullptr);
  ~SimulatorDriver() override;

  // Publishes the line; false when it cannot be.
  bool Open();
  Simulator& simulator() { return *simulator_; }
  int port() const { return options_.port; }

  // Input lines to run alongside: a script already read, standard input from its descriptor.
  void AddSource(InputSource source);
  void ReadStandardInput(int fd);
  // A descriptor that becomes readable on SIGINT, SIGTERM or SIGHUP.
  void WatchSignals(int fd);

  // One command, as from an input line; a quit asks the window to close.
  void Execute(const InputCommand& command);
  // One typed input line (the window's command field).
  void RunLine(const QString& line);

  // Lines said before anyone could listen (e.g. `--silent` at start).
  const QStringList& backlog() const { return backlog_; }

  void OnLine(const std::string& line) override;
  void OnError(const std::string& message) override;
  void OnChanged(std::uint8_t terminal) override;
  void OnLineOpenChanged(bool open) override;

 signals:
  void lineOut(const QString& line);
  void errorOut(const QString& message);
  void terminalChanged(int terminal);
  void lineChanged();  // the line was opened or closed
  void quitRequested();

 private:
  void Pump();
  void WatchLine();
  std::string Run(const InputCommand& command);
  void Complain(const std::string& message);

  SimulatorOptions options_;
  bool echo_;
  bool listening_ = false;
  QStringList backlog_;
  std::unique_ptr<Simulator> simulator_;
  std::list<InputSource> sources_;
  InputSource* window_ = nullptr;
  InputSource* stdin_ = nullptr;
  int stdinFd_ = -1;
  QSocketNotifier* stdinNotifier_ = nullptr;
  QSocketNotifier* lineRead_ = nullptr;
  QSocketNotifier* lineWrite_ = nullptr;
  int watchedFd_ = -1;
  bool lineMayHaveChanged_ = true;
  QTimer* wake_ = nullptr;
};

}  // namespace kavro::sim::gui
