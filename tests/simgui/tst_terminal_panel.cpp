// One terminal's panel over the terminal model: what the host's commands show, and the
// events its buttons queue.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include "ConfigWords.h"
#include "Lamp.h"
#include "LcdView.h"
#include "TerminalPanel.h"

using namespace kavro::sim;
using namespace kavro::sim::gui;
using namespace std::chrono_literals;

namespace {

class Recorder : public TerminalListener {
 public:
  void OnLine(const std::string& line) override { lines.push_back(line); }
  void OnChanged(std::uint8_t) override {}
  std::vector<std::string> lines;
};

// Windows-1252 bytes of a UTF-8 text made of Latin-1 characters and the euro sign.
std::vector<std::uint8_t> Cp1252(const QString& text) {
  std::vector<std::uint8_t> bytes;
  for (QChar c : text) bytes.push_back(c == u'€' ? 0x80 : static_cast<std::uint8_t>(c.unicode()));
  return bytes;
}

}  // namespace

class TerminalPanelTest : public QObject {
  Q_OBJECT

 private:
  Recorder recorder_;
  std::unique_ptr<Terminal> terminal_;
  std::unique_ptr<TerminalPanel> panel_;
  std::uint8_t sequence_ = 0;
  Clock::time_point now_;

  // Sends one request as the host would, each with the next sequence bit.
  void Command(std::uint8_t code, const std::vector<std::uint8_t>& data = {}) {
    kavro::protocol::Frame request;
    request.address = 1;
    request.control = sequence_;
    sequence_ ^= 1;
    request.code = code;
    request.length = static_cast<std::uint8_t>(data.size());
    std::copy(data.begin(), data.end(), request.data.begin());
    QVERIFY(terminal_->Handle(request, now_).has_value());
  }
  void Message(const QString& line1, const QString& line2, std::uint8_t time, bool marker = false) {
    std::vector<std::uint8_t> data;
    if (marker) data.push_back(kDateMarker);
    for (const QString& line : {line1, line2}) {
      std::vector<std::uint8_t> bytes = Cp1252(line.leftJustified(16).left(marker ? 15 : 16));
      data.insert(data.end(), bytes.begin(), bytes.end());
      marker = false;
    }
    data.push_back(time);
    Command(104, data);
  }
  template <typename T>
  T* Find(const QString& name) {
    T* child = panel_->findChild<T*>(name);
    if (child == nullptr) qFatal("no child %s", qPrintable(name));
    return child;
  }
  QString Text(const QString& name) { return Find<QLabel>(name)->text(); }
  void Refresh(Clock::duration later = {}) {
    panel_->Refresh(now_ + later, QDateTime::currentDateTime());
  }

 private slots:
  void init() {
    recorder_.lines.clear();
    sequence_ = 0;
    now_ = Clock::now();
    terminal_ = std::make_unique<Terminal>(1, recorder_);
    panel_ = std::make_unique<TerminalPanel>(*terminal_, [this](const InputCommand& command) {
      if (const auto* event = std::get_if<QueueEvent>(&command)) {
        terminal_->QueueEvent(event->record);
      } else if (const auto* silent = std::get_if<SetSilent>(&command)) {
        terminal_->SetSilent(silent->on);
      }
      panel_->Refresh();
    });
  }
  void cleanup() {
    panel_.reset();
    terminal_.reset();
  }

  void cardButtonsQueueTheirEvent_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("exit");
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("described");
    QTest::newRow("reader 1 entry") << "reader1" << false << "12345678"
                                    << "card reader1 entry 12345678";
    QTest::newRow("reader 2 exit") << "reader2" << true << "7"
                                   << "card reader2 exit 7";
    QTest::newRow("twenty digits") << "reader1" << false << "98765432109876543210"
                                   << "card reader1 entry 98765432109876543210";
  }
  void cardButtonsQueueTheirEvent() {
    QFETCH(QString, button);
    QFETCH(bool, exit);
    QFETCH(QString, digits);
    QFETCH(QString, described);
    Find<QLineEdit>("cardNumber")->setText(digits);
    Find<QRadioButton>(exit ? "exit" : "entry")->setChecked(true);
    QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton);
    QCOMPARE(terminal_->events().size(), 1u);
    QCOMPARE(QString::fromStdString(DescribeEvent(terminal_->events().front())), described);
    QCOMPARE(Text("queue"), QStringLiteral("Pending events: 1"));
  }

  void cardNumberTakesOnlyDigits() {
    auto* field = Find<QLineEdit>("cardNumber");
    field->clear();
    QTest::keyClicks(field, "12a-3 45");
    QCOMPARE(field->text(), QStringLiteral("12345"));
    QTest::keyClicks(field, QString(30, u'9'));
    QCOMPARE(field->text().size(), 20);
    // An empty number is no card: the readers cannot be pressed.
    field->clear();
    QVERIFY(!Find<QPushButton>("reader1")->isEnabled());
    QVERIFY(!Find<QPushButton>("reader2")->isEnabled());
  }

  void keypadBuildsAnEntryEndedByHashOrStar() {
    for (const char* key : {"key1", "key2", "key3", "key4"}) {
      QTest::mouseClick(Find<QPushButton>(key), Qt::LeftButton);
    }
    QCOMPARE(panel_->keypadEntry(), QStringLiteral("1234"));
    QCOMPARE(Text("keyEntry"), QStringLiteral("1234"));
    QVERIFY(terminal_->events().empty());
    QTest::mouseClick(Find<QPushButton>("key#"), Qt::LeftButton);
    QCOMPARE(terminal_->events().size(), 1u);
    QCOMPARE(terminal_->events().back(),
             MakeEventRecord(EventSource::Keypad, EventKind::Hash, "1234"));
    QVERIFY(panel_->keypadEntry().isEmpty());

    // "*" alone sends an empty entry; more than 20 digits keep the first 20.
    QTest::mouseClick(Find<QPushButton>("key*"), Qt::LeftButton);
    QCOMPARE(terminal_->events().back(), MakeEventRecord(EventSource::Keypad, EventKind::Star, ""));
    for (int i = 0; i < 22; ++i) QTest::mouseClick(Find<QPushButton>("key7"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("key#"), Qt::LeftButton);
    QCOMPARE(terminal_->events().back(),
             MakeEventRecord(EventSource::Keypad, EventKind::Hash, std::string(20, '7')));
    QCOMPARE(Text("queue"), QStringLiteral("Pending events: 3"));
  }

  void turnstileSensorQueuesEntryAndExit() {
    QTest::mouseClick(Find<QPushButton>("turnstileExit"), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>("turnstileEntry"), Qt::LeftButton);
    QCOMPARE(terminal_->events().size(), 2u);
    QCOMPARE(terminal_->events()[0], MakeEventRecord(EventSource::Turnstile, EventKind::Exit, ""));
    QCOMPARE(terminal_->events()[1], MakeEventRecord(EventSource::Turnstile, EventKind::Entry, ""));
  }

  void timedMessageShowsWithAccentsThenTheStandardComesBack() {
    Message(QStringLiteral("¿Qué tal? 5 €"), QStringLiteral("Señor Müller"), 3);
    Refresh();
    QCOMPARE(panel_->lcd()->line(0), QStringLiteral("¿Qué tal? 5 €   "));
    QCOMPARE(panel_->lcd()->line(1), QStringLiteral("Señor Müller    "));
    QCOMPARE(Text("displayTime"), QStringLiteral("Timed message: 3 s left"));
    Refresh(1200ms);
    QCOMPARE(Text("displayTime"), QStringLiteral("Timed message: 2 s left"));
    terminal_->Tick(now_ + 3s);
    Refresh(3s);
    QCOMPARE(panel_->lcd()->line(0), QString(16, u' '));
    QCOMPARE(Text("displayTime"), QStringLiteral("Standard message"));
  }

  void dateMarkerShowsTheDateAndTime() {
    Message(QStringLiteral("AB Bienvenido"), QStringLiteral("   Pase"), 255, true);
    const QDateTime wall = QDateTime::currentDateTime();
    panel_->Refresh(now_, wall);
    QCOMPARE(panel_->lcd()->line(0), wall.toString("dd/MM/yy hh:mm") + "AB");
    QCOMPARE(panel_->lcd()->line(1), QStringLiteral("   Pase         "));
    QCOMPARE(Text("displayTime"), QStringLiteral("Standard message"));
    // Bytes that are no character show as '?'; a 254 elsewhere is its own character.
    Command(104, [] {
      std::vector<std::uint8_t> data(33, ' ');
      data[0] = 0x07;
      data[1] = 0x81;
      data[16] = kDateMarker;
      data[32] = 255;
      return data;
    }());
    Refresh();
    QCOMPARE(panel_->lcd()->line(0), QStringLiteral("??") + QString(14, u' '));
    QCOMPARE(panel_->lcd()->line(1), QStringLiteral("þ") + QString(15, u' '));
  }

  void relayLampsShowTheTimeLeft() {
    std::vector<std::uint8_t> general(50, 0);
    general[0] = 1;
    general[4] = general[5] = 5;
    Command(100, general);
    Command(1);
    Command(5);
    Refresh(1600ms);
    QCOMPARE(Text("relay1"), QStringLiteral("Relay 1: 3.4 s left"));
    QCOMPARE(Text("relay2"), QStringLiteral("Relay 2: on (fixed)"));
    const auto lamps = panel_->findChildren<Lamp*>();
    QVERIFY(lamps[0]->lit() && lamps[1]->lit());
    terminal_->Tick(now_ + 5s);
    Command(7);
    Refresh(5s);
    QCOMPARE(Text("relay1"), QStringLiteral("Relay 1: off"));
    QCOMPARE(Text("relay2"), QStringLiteral("Relay 2: off"));
    QVERIFY(!lamps[0]->lit() && !lamps[1]->lit());
  }

  void beepFlashesAndCounts() {
    const auto lamps = panel_->findChildren<Lamp*>();
    Lamp* beep = lamps[2];
    QVERIFY(!beep->lit());
    Command(8);
    Command(9);
    Command(8);
    Refresh();
    QVERIFY(beep->lit());
    QCOMPARE(Text("beeps"), QStringLiteral("Beeps: 2 short, 1 long"));
    QTRY_VERIFY(!beep->lit());
  }

  void configurationsInWords() {
    QCOMPARE(Text("generalConfig"), QStringLiteral("none yet"));
    QCOMPARE(Text("inputConfig"), QStringLiteral("none yet"));
    std::vector<std::uint8_t> general(50, 0);
    general[0] = 1;
    general[4] = general[5] = 2;
    general[6] = 3;
    general[14] = 6;
    Command(100, general);
    Command(107, {5, 2, 7, 6, 17});
    Refresh();
    QCOMPARE(Text("generalConfig"), QStringLiteral("Mode: on-line\nActuation time: 2 s\n"
                                                   "Reader: Wiegand\nBar-code digits: 6"));
    QCOMPARE(Text("inputConfig"), QStringLiteral("Keypad digits: 5\nEcho: asterisks\n"
                                                 "Inputs: 7 - teclado, lector 1 e lector 2\n"
                                                 "Keypad time: 6 s\nCursor position: 17"));
  }

  void configurationWordsForEveryCode_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("words");
    QTest::newRow("off-line") << 0 << 0 << "Mode: off-line";
    QTest::newRow("mode 7") << 0 << 7 << "Mode: unknown (7)";
    QTest::newRow("bar code") << 6 << 0 << "Reader: bar code";
    QTest::newRow("proximity") << 6 << 1 << "Reader: proximity or magnetic";
    QTest::newRow("magnetic") << 6 << 2 << "Reader: magnetic";
    QTest::newRow("reader 4") << 6 << 4 << "Reader: unknown (4)";
  }
  void configurationWordsForEveryCode() {
    QFETCH(int, byte);
    QFETCH(int, value);
    QFETCH(QString, words);
    GeneralConfig config{};
    config[4] = config[5] = 2;
    config[byte] = static_cast<std::uint8_t>(value);
    QVERIFY2(GeneralConfigWords(config).split(u'\n').contains(words),
             qPrintable(GeneralConfigWords(config)));
  }

  void inputCodesAsThePageListsThem() {
    QCOMPARE(EnabledInputsWords(0), QStringLiteral("0 - no acepta entrada"));
    QCOMPARE(EnabledInputsWords(5), QStringLiteral("5 - teclado e lector 2"));
    QCOMPARE(EnabledInputsWords(8), QStringLiteral("8 - sensor da torniquete"));
    QCOMPARE(EnabledInputsWords(200), QStringLiteral("200 - unknown"));
    InputConfig config{0, 0, 1, 0, 0};
    QVERIFY(InputConfigWords(config).contains(QStringLiteral("Echo: none")));
    config[1] = 1;
    QVERIFY(InputConfigWords(config).contains(QStringLiteral("Echo: plain")));
    GeneralConfig general{};
    general[4] = 2;
    general[5] = 3;
    QVERIFY(GeneralConfigWords(general).contains(QStringLiteral("2 s (second byte 3 s)")));
  }

  void silentBoxFollowsTheTerminal() {
    auto* box = Find<QCheckBox>("silent");
    box->click();
    QVERIFY(terminal_->silent());
    terminal_->SetSilent(false);
    Refresh();
    QVERIFY(!box->isChecked());
  }
};

QTEST_MAIN(TerminalPanelTest)
#include "tst_terminal_panel.moc"
