// Online reading: the reading switch, one poll tick with and without an
// event, the automatic reply, and how ticks follow one another.
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include "tests/app/WindowHarness.h"

using Op = ScriptedLibrary::Operation;

namespace {

QByteArray Record(std::initializer_list<int> head) {
  QByteArray record(22, char(255));
  int i = 0;
  for (int b : head) record[i++] = char(b);
  return record;
}

std::span<const std::uint8_t> AsBytes(const QByteArray& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

}  // namespace

class WindowOnlineTest : public OpenWindowTest {
  Q_OBJECT

 private slots:
  void readingSwitch() {
    auto& window = harness_->window();
    auto* button = harness_->Find<QPushButton>("cmdTimer");
    window.Muda_Status(QStringLiteral("antes"), true);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(window.timer().isActive());
    QCOMPARE(button->text(), QStringLiteral("&Desativa Lectura"));
    QCOMPARE(StatusText(*harness_), QStringLiteral("Timer Activado"));
    QCOMPARE(StatusColour(*harness_), kBlack);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!window.timer().isActive());
    QCOMPARE(button->text(), QStringLiteral("&Activa Lectura"));
    QCOMPARE(StatusText(*harness_), QStringLiteral("Timer Desactivado"));
  }

  void eventAndReply() {
    auto& window = harness_->window();
    window.Num_Terminal = 2;
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    harness_->library.ScriptEvent(AsBytes(Record({2, 0, 1, 2, 3, 4, 5, 6, 7, 8})));
    QStringList statusDuringTheReply;
    harness_->library.onCall = [&](const ScriptedLibrary::Call& call) {
      if (call.operation == Op::Envia_Dados) statusDuringTheReply << StatusText(*harness_);
    };
    window.Timer1Timer();

    const auto polls = harness_->library.CallsOf(Op::Recebe_Dados);
    QCOMPARE(int(polls.size()), 1);
    QCOMPARE(polls[0].terminal, 2);
    QCOMPARE(polls[0].command, 207);
    QCOMPARE(polls[0].length, 22);
    QCOMPARE(polls[0].reserved, 0);
    QVERIFY_SAME_BYTES(polls[0].block, Global::Buffer{});

    QCOMPARE(harness_->Find<QLabel>("lblRecebidoDe")->text(), QStringLiteral("Lector 1 Entrada"));
    QCOMPARE(harness_->Find<QLabel>("lblRecebido")->text(), QStringLiteral("12345678"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("12345678"));
    // The code was on the status line while the reply went out.
    QCOMPARE(statusDuringTheReply.value(0), QString::number(K2K_EVENT));

    const auto sends = harness_->library.CallsOf(Op::Envia_Dados);
    QCOMPARE(int(sends.size()), 4);
    const int commands[] = {8, 1, 104, 107};
    const int lengths[] = {0, 0, 33, 5};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(sends[i].terminal, 2);
      QCOMPARE(sends[i].command, commands[i]);
      QCOMPARE(sends[i].length, lengths[i]);
    }
    QVERIFY_SAME_BYTES(sends[0].block, Global::Buffer{});
    QVERIFY_SAME_BYTES(sends[1].block, Global::Buffer{});
    Global::Buffer message{};
    const QByteArray text = "     Acceso        Denegado     ";
    std::copy(text.begin(), text.end(), message.begin());
    message[32] = 2;
    QVERIFY_SAME_BYTES(sends[2].block, message);
    Global::Buffer inputs{5, 1, 7, 6, 17};
    QVERIFY_SAME_BYTES(sends[3].block, inputs);

    QCOMPARE(StatusText(*harness_), QStringLiteral("Configuracion de entradas:  Envio OK!"));
    QVERIFY_SAME_BYTES(Global::Buffer_Recebe, Global::Buffer{});
    QVERIFY(window.timer().isActive());  // re-armed
    window.timer().stop();
  }

  void eventLabels_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("earlier");  // an event shown before, if any
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("digits");
    QTest::newRow("keypad with #") << Record({1, 35, 4, 2}) << QByteArray() << "Teclado usando #"
                                   << "42";
    QTest::newRow("reader 2 exit") << Record({3, 1, 9}) << QByteArray() << "Lector 2 Saída"
                                   << "9";
    QTest::newRow("turnstile with *")
        << Record({4, 42}) << QByteArray() << "Sensor Torniquete usando *"
        << "";
    QTest::newRow("empty slots skipped")
        << Record({2, 0, 255, 4, 255, 2}) << Record({1, 35}) << "Lector 1 Entrada"
        << "42";
    QTest::newRow("twenty digits")
        << QByteArray("\x02\x00", 2) + QByteArray(20, char(9)) << QByteArray() << "Lector 1 Entrada"
        << "99999999999999";
    QTest::newRow("unknown source keeps and grows the label")
        << Record({7, 0, 1}) << Record({2, 0}) << "Lector 1 Entrada Entrada"
        << "1";
    QTest::newRow("unknown kind appends nothing") << Record({2, 9, 1}) << QByteArray() << "Lector 1"
                                                  << "1";
  }

  void eventLabels() {
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, earlier);
    QFETCH(QString, source);
    QFETCH(QString, digits);
    if (!earlier.isEmpty()) {
      harness_->library.ScriptEvent(AsBytes(earlier));
      harness_->window().Timer1Timer();
    }
    harness_->library.ScriptEvent(AsBytes(record));
    harness_->window().Timer1Timer();
    harness_->window().timer().stop();
    QCOMPARE(harness_->Find<QLabel>("lblRecebidoDe")->text(), source);
    QCOMPARE(harness_->Find<QLabel>("lblRecebido")->text(), digits);
    QCOMPARE(QGuiApplication::clipboard()->text(), digits);
  }

  void otherCodesShowOnlyTheCode_data() {
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("red");
    QTest::newRow("0 after an error") << 0 << true;
    QTest::newRow("no response after success") << int(K2K_NO_RESPONSE) << false;
    QTest::newRow("not initialised after an error") << int(K2K_NOT_INITIALISED) << true;
    QTest::newRow("negative") << -3 << false;
  }

  void otherCodesShowOnlyTheCode() {
    QFETCH(int, code);
    QFETCH(bool, red);
    auto& window = harness_->window();
    window.Muda_Status(QStringLiteral("antes"), red);
    harness_->Find<QLabel>("lblRecebido")->setText(QStringLiteral("123"));
    QGuiApplication::clipboard()->setText(QStringLiteral("antes"));
    harness_->library.Script(Op::Recebe_Dados, {code});
    window.Timer1Timer();
    window.timer().stop();
    QCOMPARE(StatusText(*harness_), QString::number(code));
    QCOMPARE(StatusColour(*harness_), red ? kRed : kBlack);
    QCOMPARE(harness_->Find<QLabel>("lblRecebido")->text(), QStringLiteral("123"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("antes"));
    QVERIFY(harness_->library.CallsOf(Op::Envia_Dados).empty());
  }

  // A slow library: every poll takes 150 ms. Ticks must follow one another,
  // each poll starting one interval after the previous tick ended.
  void ticksNeverOverlap() {
    auto& window = harness_->window();
    QElapsedTimer clock;
    clock.start();
    struct Poll {
      qint64 start, end;
    };
    std::vector<Poll> polls;
    bool inside = false, overlapped = false;
    harness_->library.onCall = [&](const ScriptedLibrary::Call& call) {
      if (call.operation != Op::Recebe_Dados) return;
      overlapped = overlapped || inside;
      inside = true;
      const qint64 start = clock.elapsed();
      QThread::msleep(150);
      polls.push_back({start, clock.elapsed()});
      inside = false;
    };
    QTest::mouseClick(harness_->Find<QPushButton>("cmdTimer"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(polls.size() >= 4, 10000);
    QTest::mouseClick(harness_->Find<QPushButton>("cmdTimer"), Qt::LeftButton);
    QVERIFY(!window.timer().isActive());
    QVERIFY(!overlapped);
    for (std::size_t i = 1; i < polls.size(); ++i) {
      const qint64 gap = polls[i].start - polls[i - 1].end;
      // Loose bounds: after the end, not right away, not long after.
      QVERIFY2(gap >= 50 && gap < 2000, qPrintable(QString::number(gap)));
    }
    const std::size_t count = polls.size();
    QTest::qWait(300);
    QCOMPARE(polls.size(), count);  // reading is off: no more polls
  }

  void conversionErrorInTheReply() {
    auto& window = harness_->window();
    harness_->Find<QLineEdit>("txtTempTempo")->setText(QStringLiteral("x"));
    QTest::mouseClick(harness_->Find<QPushButton>("cmdTimer"), Qt::LeftButton);
    harness_->library.ScriptEvent(AsBytes(Record({2, 0, 5})));
    bool timerDuringTheReport = true;
    harness_->onBox = [&](const MessageBoxRequest&) {
      timerDuringTheReport = window.timer().isActive();
    };
    window.Timer1Timer();
    QCOMPARE(int(harness_->boxes.size()), 1);
    QCOMPARE(harness_->boxes[0].text, QStringLiteral("'x' is not a valid integer value."));
    QCOMPARE(harness_->boxes[0].title, QStringLiteral("Ejemplo de Aplicación Online"));
    QVERIFY(!timerDuringTheReport);
    const auto sends = harness_->library.CallsOf(Op::Envia_Dados);
    QCOMPARE(int(sends.size()), 2);  // the beep and the relay went out, nothing after
    QCOMPARE(sends[0].command, 8);
    QCOMPARE(sends[1].command, 1);
    QCOMPARE(harness_->Find<QLabel>("lblRecebido")->text(), QStringLiteral("5"));
    // Reading goes on, as the caption says.
    QVERIFY(window.timer().isActive());
    QCOMPARE(harness_->Find<QPushButton>("cmdTimer")->text(), QStringLiteral("&Desativa Lectura"));
    QVERIFY_SAME_BYTES(Global::Buffer_Recebe, Global::Buffer{});
    QTRY_VERIFY(harness_->library.CallsOf(Op::Recebe_Dados).size() >= 2);
  }

  void closingStopsReading() {
    auto& window = harness_->window();
    QTest::mouseClick(harness_->Find<QPushButton>("cmdTimer"), Qt::LeftButton);
    window.close();
    QVERIFY(!window.timer().isActive());
    const auto polls = harness_->library.CallsOf(Op::Recebe_Dados).size();
    QTest::qWait(250);
    QCOMPARE(harness_->library.CallsOf(Op::Recebe_Dados).size(), polls);
  }
};

QTEST_MAIN(WindowOnlineTest)
#include "tst_window_online.moc"
