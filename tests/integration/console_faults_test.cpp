// The real console over the real library while the line fails in each way it can: a silent
// terminal, damaged or cut replies, the simulator killed, the port link gone, a terminal
// number nobody answers. Each fault is reported, the console keeps answering the operator,
// reading goes on, and once the fault clears everything works again without the link being
// reopened.
#include <sys/resource.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "console/link/TerminalLibrary.h"
#include "console/window/MessageBoxes.h"
#include "console/window/frmMain.h"
#include "console_driver.h"
#include "kavro2k.h"
#include "library_sim_process.h"

namespace {

constexpr int kPort = 3;  // the console's port on a first start

// The real library, with every call counted.
class CountingLibrary : public TerminalLibrary {
 public:
  std::int32_t InicializaCom(std::int32_t port, std::int32_t speed) override {
    ++opens;
    return real_.InicializaCom(port, speed);
  }
  std::int32_t Envia_Dados(std::int32_t terminal, std::uint8_t* block, std::int32_t command,
                           std::int32_t length, std::int32_t reserved) override {
    ++sends;
    return real_.Envia_Dados(terminal, block, command, length, reserved);
  }
  std::int32_t Recebe_Dados(std::int32_t terminal, std::uint8_t* block, std::int32_t command,
                            std::int32_t length, std::int32_t reserved) override {
    const std::int32_t result = real_.Recebe_Dados(terminal, block, command, length, reserved);
    polls.push_back(result);
    return result;
  }
  std::int32_t FinalizaCom() override {
    ++closes;
    return real_.FinalizaCom();
  }

  int opens = 0, sends = 0, closes = 0;
  std::vector<std::int32_t> polls;  // each poll's result, in order

 private:
  TerminalLibrary& real_ = Kavro2kLibrary();
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace

class ConsoleFaultsTest : public QObject, private ConsoleDriver {
  Q_OBJECT

 private slots:
  void initTestCase() { PrepareConsoleApplication(boxes_); }

  // Each case starts with the link open, reading on and the terminal answering.
  void init() {
    boxes_.clear();
    directory_ = std::make_unique<ScratchWorkingDirectory>();
    sims_.push_back(std::make_unique<SimProcess>(kPort, std::vector<std::string>{}));
    QVERIFY(sim().started());
    library_ = std::make_unique<CountingLibrary>();
    window_ = std::make_unique<TfrmPrinc>(*library_);
    window_->show();
    Drive(*window_);
    Click("cmdInicializa");
    QCOMPARE(Status(), QStringLiteral("Puerto inicializado correctamente."));
    Click("cmdTimer");
    QVERIFY(WaitForPolls(2, K2K_NO_EVENT));
  }

  void cleanup() {
    window_->close();
    window_.reset();
    library_.reset();
    while (!sims_.empty()) sims_.pop_back();  // the first owns the port folder: last to go
    directory_.reset();
  }

  void silentTerminal() {
    sim().Send("silent 1 on");
    QVERIFY(WaitForSim(sim(), "T1 silent on"));
    ExpectFault(K2K_NO_RESPONSE, QStringLiteral("No hay respuesta!"));
    if (QTest::currentTestFailed()) return;
    sim().Send("silent 1 off");
    ExpectWorking("1001");
  }

  void terminalNobodyAnswers() {
    window_->Num_Terminal = 7;
    ExpectFault(K2K_NO_RESPONSE, QStringLiteral("No hay respuesta!"));
    if (QTest::currentTestFailed()) return;
    window_->Num_Terminal = 1;
    ExpectWorking("1002");
  }

  void damagedReplies_data() {
    QTest::addColumn<QString>("option");
    QTest::newRow("corrupt") << QStringLiteral("--corrupt");
    QTest::newRow("cut") << QStringLiteral("--cut");
  }

  // Every reply damaged, from a simulator that took the first one's place on the port.
  void damagedReplies() {
    QFETCH(QString, option);
    Restart({option.toStdString(), "1"});
    ExpectFault(K2K_COMMUNICATION_FAILURE, QStringLiteral("Fallo de comunicación!"));
    if (QTest::currentTestFailed()) return;
    QVERIFY(sim().Count("T1 fault") > 0);
    Restart({});
    ExpectWorking("1003");
  }

  // Killed in the middle of reading: the link is left pointing at a device that is gone.
  void simulatorKilled() {
    sim().Kill();
    QVERIFY(std::filesystem::is_symlink(sim().link()));
    ExpectFault(K2K_COMMUNICATION_FAILURE, QStringLiteral("Fallo de comunicación!"));
    if (QTest::currentTestFailed()) return;
    ExpectNoBusyLoop("a killed simulator");
    if (QTest::currentTestFailed()) return;
    Restart({});  // a new process publishes COM3 again
    ExpectWorking("1004");
  }

  void portLinkMissing() {
    sim().Send("close");
    QVERIFY(WaitForSim(sim(), "closed COM3"));
    QVERIFY(!std::filesystem::exists(std::filesystem::symlink_status(sim().link())));
    ExpectFault(K2K_COMMUNICATION_FAILURE, QStringLiteral("Fallo de comunicación!"));
    if (QTest::currentTestFailed()) return;
    ExpectNoBusyLoop("no port link");
    if (QTest::currentTestFailed()) return;
    sim().Send("open");
    QVERIFY(WaitForSim(sim(), "serving COM3", 2));
    ExpectWorking("1005");
  }

 private:
  SimProcess& sim() { return *sims_.back(); }

  // Ends the running simulator and starts another with `args` on the same port folder.
  void Restart(std::vector<std::string> args) {
    const std::string folder = sims_.front()->folder();
    sim().Stop();
    args.push_back("--replace");  // the old device's name may have been handed out again
    sims_.push_back(std::make_unique<SimProcess>(kPort, std::move(args), folder));
    QVERIFY(sim().started());
  }

  // Waits, with the console's event loop running, for `count` more polls answered `code`.
  bool WaitForPolls(std::size_t count, std::int32_t code, int limitMs = 10000) {
    const std::size_t from = library_->polls.size();
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
      const auto& polls = library_->polls;
      if (static_cast<std::size_t>(
              std::count(polls.begin() + static_cast<long>(from), polls.end(), code)) >= count) {
        return true;
      }
      if (elapsed.elapsed() > limitMs) return false;
      QTest::qWait(10);
    }
  }

  // The fault shows as the poll code on the status line and as the beep's outcome in red;
  // the console still answers the operator and reading goes on.
  void ExpectFault(std::int32_t pollCode, const QString& beepText) {
    const QString code = QString::number(pollCode);
    QVERIFY2(WaitForPolls(3, pollCode), qPrintable("no poll answered " + code));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), code, 5000);
    Click("cmdOutrosBip");
    QCOMPARE(Status(), QStringLiteral("Bip Corto: ") + beepText);
    QCOMPARE(StatusColour(), QColor(255, 0, 0));
    QVERIFY(WaitForPolls(3, pollCode));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), code, 5000);
    QCOMPARE(Button("cmdTimer")->text(), QStringLiteral("&Desativa Lectura"));
    QCOMPARE(boxes_.size(), std::size_t{0});
    QCOMPARE(library_->opens, 1);
  }

  // With the line dead, reading keeps the 100 ms rhythm: a tick starts 100 ms after the
  // last one ended, so a console that is not spinning makes at most one poll per 100 ms.
  void ExpectNoBusyLoop(const char* what) {
    const std::size_t from = library_->polls.size();
    const int sendsFrom = library_->sends;
    const double cpuFrom = CpuSeconds();
    QElapsedTimer elapsed;
    elapsed.start();
    QTest::qWait(3000);
    const qint64 ms = elapsed.elapsed();
    const double cpu = CpuSeconds() - cpuFrom;
    const std::size_t polls = library_->polls.size() - from;
    qInfo("%s: %zu polls in %lld ms, CPU %.1f%% of one core", what, polls,
          static_cast<long long>(ms), 100.0 * cpu * 1000.0 / static_cast<double>(ms));
    QVERIFY(polls > 0);
    QVERIFY2(polls <= static_cast<std::size_t>(ms / 100 + 1), "more than one poll per tick");
    QCOMPARE(library_->sends, sendsFrom);
  }

  // Commands and events go through again, on the link the operator opened at the start.
  void ExpectWorking(const std::string& digits) {
    if (!WaitForPolls(2, K2K_NO_EVENT)) {
      std::string recent;
      const auto& polls = library_->polls;
      for (auto it = polls.size() > 20 ? polls.end() - 20 : polls.begin(); it != polls.end();
           ++it) {
        recent += " " + std::to_string(*it);
      }
      for (const std::string& line : sim().Lines()) qWarning("simulator: %s", line.c_str());
      QFAIL(qPrintable("polls are not answered again; the last ones:" +
                       QString::fromStdString(recent)));
    }
    Click("cmdOutrosBip");
    QCOMPARE(Status(), QStringLiteral("Bip Corto:  Envio OK!"));
    QVERIFY(WaitForSim(sim(), "T1 beep"));
    sim().Send("card 1 reader1 " + digits);
    QTRY_COMPARE_WITH_TIMEOUT(Label("lblRecebido")->text(), QString::fromStdString(digits), 10000);
    QVERIFY(WaitForSim(sim(), "T1 inputs"));
    QVERIFY(WaitForSim(sim(), "T1 event confirmed"));
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QString::number(K2K_NO_EVENT), 5000);
    QCOMPARE(library_->opens, 1);
    QCOMPARE(library_->closes, 0);
    QCOMPARE(boxes_.size(), std::size_t{0});
  }

  std::vector<MessageBoxRequest> boxes_;
  std::unique_ptr<ScratchWorkingDirectory> directory_;
  std::vector<std::unique_ptr<SimProcess>> sims_;
  std::unique_ptr<CountingLibrary> library_;
  std::unique_ptr<TfrmPrinc> window_;
};

QTEST_MAIN(ConsoleFaultsTest)
#include "console_faults_test.moc"
