// The window over a real simulator on a pseudo-terminal: requests written to the line show
// in the window, its buttons queue events that the next poll carries, its input field runs
// input lines, and closing it takes the line down.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "LcdView.h"
#include "SimulatorDriver.h"
#include "SimulatorWindow.h"
#include "TerminalPanel.h"
#include "TrafficLog.h"
#include "common/protocol/Commands.h"
#include "common/protocol/Frame.h"

using namespace kavro::sim;
using namespace kavro::sim::gui;
namespace protocol = kavro::protocol;

namespace {

// The host's end of the line: writes requests and reads their replies.
class Host {
 public:
  explicit Host(const std::string& device) {
    fd_ = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) return;
    termios mode{};
    tcgetattr(fd_, &mode);
    cfmakeraw(&mode);
    tcsetattr(fd_, TCSANOW, &mode);
  }
  ~Host() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

  // Sends a request and waits for its reply while the event loop serves the line.
  std::optional<protocol::Frame> Exchange(std::uint8_t address, std::uint8_t code,
                                          const std::vector<std::uint8_t>& data = {}) {
    protocol::Frame request;
    request.address = address;
    request.control = sequence_[address];
    sequence_[address] ^= 1;
    request.code = code;
    request.length = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), request.data.begin());
    std::array<std::uint8_t, protocol::kMaxFrame> bytes{};
    const std::size_t size = protocol::EncodeFrame(request, bytes);
    if (write(fd_, bytes.data(), size) != ssize_t(size)) return std::nullopt;

    protocol::FrameDecoder decoder;
    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      std::uint8_t byte = 0;
      while (read(fd_, &byte, 1) == 1) {
        if (decoder.Push(byte) == protocol::FrameDecoder::Result::Complete) return decoder.frame();
      }
    }
    return std::nullopt;
  }

 private:
  int fd_ = -1;
  std::map<std::uint8_t, std::uint8_t> sequence_;
};

std::vector<std::uint8_t> Message(const char* cp1252line1, const char* cp1252line2,
                                  std::uint8_t time) {
  std::vector<std::uint8_t> data(33, ' ');
  for (int i = 0; cp1252line1[i] != 0 && i < 16; ++i) data[i] = std::uint8_t(cp1252line1[i]);
  for (int i = 0; cp1252line2[i] != 0 && i < 16; ++i) data[16 + i] = std::uint8_t(cp1252line2[i]);
  data[32] = time;
  return data;
}

}  // namespace

class SimulatorWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir ports_;
  std::unique_ptr<SimulatorDriver> driver_;
  std::unique_ptr<SimulatorWindow> window_;

  QString link() const { return ports_.filePath(QStringLiteral("COM7")); }

 private slots:
  void initTestCase() {
    QVERIFY(ports_.isValid());
    qputenv("KAVRO2K_PORTS", ports_.path().toLocal8Bit());
  }

  void init() {
    SimulatorOptions options;
    options.port = 7;
    options.terminals = {2, 1};
    options.silent = {2};
    driver_ = std::make_unique<SimulatorDriver>(options, false);
    window_ = std::make_unique<SimulatorWindow>(*driver_);
    QVERIFY(driver_->Open());
    window_->show();
  }
  void cleanup() {
    window_.reset();
    driver_.reset();
  }

  void showsTheLineAndTheTerminalsInOrder() {
    QVERIFY(window_->windowTitle().startsWith(QStringLiteral("kavro-sim — COM7 (/dev/")));
    QVERIFY(window_->windowTitle().contains(QString::fromStdString(driver_->simulator().device())));
    QCOMPARE(window_->tabs()->count(), 2);
    QCOMPARE(window_->tabs()->tabText(0), QStringLiteral("Terminal 1"));
    QCOMPARE(window_->tabs()->tabText(1), QStringLiteral("Terminal 2"));
    // What was said before the window listened (a terminal silent from the start) is there.
    const QString traffic = window_->traffic()->toPlainText();
    QVERIFY2(traffic.contains(QStringLiteral("T2 silent on")), qPrintable(traffic));
    QVERIFY(traffic.contains(QStringLiteral("serving COM7 on ")));
  }

  void requestsOnTheLineShowInTheWindow() {
    Host host(driver_->simulator().device());
    QVERIFY(host.ok());
    const auto reply = host.Exchange(1, 104, Message("\xbfQu\xe9 tal?", "Precio 5 \x80", 9));
    QVERIFY(reply.has_value());
    QCOMPARE(reply->code, std::uint8_t(protocol::ReplyKind::Ack));
    TerminalPanel* panel = window_->panel(1);
    QTRY_COMPARE(panel->lcd()->line(0), QStringLiteral("¿Qué tal?       "));
    QCOMPARE(panel->lcd()->line(1), QStringLiteral("Precio 5 €      "));
    QVERIFY(window_->traffic()->toPlainText().contains(
        QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  T1 message "
                                          "\"¿Qué tal\\?       \" \"Precio 5 €      \" 9s"))));
  }

  void aCardButtonQueuesAnEventThatThePollCarries() {
    window_->tabs()->setCurrentIndex(0);
    TerminalPanel* panel = window_->panel(1);
    panel->findChild<QLineEdit*>(QStringLiteral("cardNumber"))->setText(QStringLiteral("4711"));
    QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("reader2")), Qt::LeftButton);
    QCOMPARE(panel->terminal().events().size(), 1u);
    QVERIFY(window_->traffic()->toPlainText().contains(
        QStringLiteral("T1 event queued card reader2 entry 4711")));

    Host host(driver_->simulator().device());
    const auto reply = host.Exchange(1, protocol::kPollCommand);
    QVERIFY(reply.has_value());
    QCOMPARE(reply->code, std::uint8_t(protocol::ReplyKind::Event));
    const EventRecord expected = MakeEventRecord(EventSource::Reader2, EventKind::Entry, "4711");
    QVERIFY(std::equal(expected.begin(), expected.end(), reply->data.begin()));
    QVERIFY(host.Exchange(1, protocol::kPollCommand).has_value());
    QTRY_VERIFY(panel->terminal().events().empty());
    QVERIFY(window_->traffic()->toPlainText().contains(QStringLiteral("T1 event confirmed")));
  }

  void inputLinesRunFromTheCommandField() {
    auto* field = window_->findChild<QLineEdit*>(QStringLiteral("command"));
    QTest::keyClicks(field, QStringLiteral("key 1 1234#"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(window_->panel(1)->terminal().events().size(), 1u);
    QVERIFY(field->text().isEmpty());
    QTest::keyClicks(field, QStringLiteral("card 9 reader1 1"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(
        window_->traffic()->toPlainText().contains(QStringLiteral("! window:2: no terminal 9")));
  }

  void closeAndOpenFollowTheLine() {
    const std::string first = driver_->simulator().device();
    driver_->RunLine(QStringLiteral("close"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("kavro-sim — COM7 (closed)"));
    QVERIFY(!QFileInfo::exists(link()));
    driver_->RunLine(QStringLiteral("open"));
    QVERIFY(QFileInfo(link()).isSymLink());
    QVERIFY(window_->windowTitle().contains(QString::fromStdString(driver_->simulator().device())));
    // The new line is served.
    Host host(driver_->simulator().device());
    QVERIFY(host.Exchange(1, 8).has_value());
    QCOMPARE(window_->panel(1)->terminal().shortBeeps(), 1);
  }

  // Where the screen has little room beside the console, the panels lay themselves out
  // narrower at once (the window is placed by its narrowest size right after), with the
  // beeper under the relays and the whole panel in view; back on a wide screen as before.
  void theNarrowLayoutTakesEffectAtOnce() {
    TerminalPanel* panel = window_->panel(1);
    const auto* relay = panel->findChild<QLabel*>(QStringLiteral("relay2"));
    const auto* beeps = panel->findChild<QLabel*>(QStringLiteral("beeps"));
    const int wide = window_->minimumSizeHint().width();
    QTRY_COMPARE(beeps->y(), relay->y());

    window_->SetNarrow(true);
    QVERIFY(window_->minimumSizeHint().width() < wide);
    QVERIFY(window_->minimumSizeHint().width() > panel->lcd()->width());
    QTRY_VERIFY(beeps->y() > relay->y());
    QTRY_VERIFY(window_->tabs()->currentWidget()->height() >= panel->sizeHint().height());

    window_->SetNarrow(false);
    QCOMPARE(window_->minimumSizeHint().width(), wide);
    QTRY_COMPARE(beeps->y(), relay->y());
  }

  void quitClosesTheWindowAndTheLineGoes() {
    QVERIFY(QFileInfo(link()).isSymLink());
    driver_->RunLine(QStringLiteral("quit"));
    QTRY_VERIFY(!window_->isVisible());
    window_.reset();
    driver_.reset();
    QVERIFY(!QFileInfo(link()).isSymLink());
  }
};

QTEST_MAIN(SimulatorWindowTest)
#include "tst_simulator_window.moc"
