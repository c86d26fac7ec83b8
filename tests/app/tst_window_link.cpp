// The window over the library: the status line, the transport as the
// direct commands use it, opening and closing the link, the error report and
// the two ways of leaving.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "console/window/ErrorReport.h"
#include "console/window/IntegerConversion.h"
#include "console/window/WaitCursor.h"
#include "tests/app/WindowHarness.h"

using Op = ScriptedLibrary::Operation;

// Drives the window by clicks and direct calls, then reads three things: the calls the scripted
// library recorded, the message boxes the harness collected, and the status line. harness_ comes
// from OpenWindowTest, as do init() and cleanup(), the names QtTest calls around each test.
class WindowLinkTest : public OpenWindowTest {
  Q_OBJECT

 private slots:
  // The second call shows that red does not stick: the colour follows the flag of the latest
  // message.
  void statusLineColour() {
    auto& window = harness_->window();
    window.Muda_Status(QStringLiteral("uno"), true);
    QCOMPARE(StatusText(*harness_), QStringLiteral("uno"));
    QCOMPARE(StatusColour(*harness_), kRed);
    window.Muda_Status(QStringLiteral("dos"), false);
    QCOMPARE(StatusColour(*harness_), kBlack);
  }

  // The number of answers is also the number of calls expected. Acceptance ends the attempts, and
  // any other answer is tried again up to three calls in all.
  void directCommand_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<std::vector<int>>("answers");
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("red");
    QTest::newRow("beep accepted at once") << "cmdOutrosBip" << std::vector<int>{K2K_ACCEPTED} << 8
                                           << "Bip Corto:  Envio OK!" << false;
    QTest::newRow("relay 1 on the third attempt")
        << "cmdOutrosRele1" << std::vector<int>{K2K_NO_RESPONSE, K2K_NO_RESPONSE, K2K_ACCEPTED} << 1
        << "Acciona Relé 1 temporizado:  Envio OK!" << false;
    QTest::newRow("relay 2 never answered")
        << "cmdOutrosRele2" << std::vector<int>{K2K_NO_RESPONSE, K2K_NO_RESPONSE, K2K_NO_RESPONSE}
        << 2 << "Acciona Relé 2 temporizado: No hay respuesta!" << true;
    QTest::newRow("port not open")
        << "cmdOutrosBip"
        << std::vector<int>{K2K_NOT_INITIALISED, K2K_NOT_INITIALISED, K2K_NOT_INITIALISED} << 8
        << "Bip Corto: Puerto serie no fué inicializado!" << true;
    QTest::newRow("line failure") << "cmdOutrosBip"
                                  << std::vector<int>{K2K_COMMUNICATION_FAILURE,
                                                      K2K_COMMUNICATION_FAILURE,
                                                      K2K_COMMUNICATION_FAILURE}
                                  << 8 << "Bip Corto: Fallo de comunicación!" << true;
    // An answer without a message of its own is retried like a failure, yet leaves only the
    // command's name on the line, in black.
    QTest::newRow("unknown answer") << "cmdOutrosRele1" << std::vector<int>{5, 5, 5} << 1
                                    << "Acciona Relé 1 temporizado: " << false;
  }

  void directCommand() {
    QFETCH(QString, button);
    QFETCH(std::vector<int>, answers);
    QFETCH(int, command);
    QFETCH(QString, status);
    QFETCH(bool, red);
    // Starts from the opposite colour and another text, so a handler that never touched the status
    // line could not pass.
    harness_->window().Muda_Status(QStringLiteral("before"), !red);
    for (int answer : answers) harness_->library.Script(Op::Envia_Dados, {answer});
    bool cursorDuringCall = false;
    harness_->library.onCall = [&](const ScriptedLibrary::Call&) {
      // Sampled from inside the library call, the only moment at which the wait cursor can be seen
      // from here. Each call overwrites the flag, so the last attempt decides.
      cursorDuringCall = WaitCursor::Shown() && QGuiApplication::overrideCursor() &&
                         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    };
    // The temporary byte array lives until the end of the full expression, long enough for Find()
    // to read the name.
    QTest::mouseClick(harness_->Find<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
    const auto calls = harness_->library.CallsOf(Op::Envia_Dados);
    // Fewer calls would mean giving up too early, more would mean going on after acceptance or
    // past the third attempt.
    QCOMPARE(int(calls.size()), int(answers.size()));
    for (const auto& call : calls) {
      QCOMPARE(call.terminal, 1);
      QCOMPARE(call.command, command);
      QCOMPARE(call.length, 0);
      QCOMPARE(call.reserved, 0);
    }
    QCOMPARE(StatusText(*harness_), status);
    QCOMPARE(StatusColour(*harness_), red ? kRed : kBlack);
    QVERIFY(cursorDuringCall);
    QVERIFY(!QGuiApplication::overrideCursor());
    // These commands carry no data, hence the length of 0 above and a send buffer that is still
    // all zero.
    QVERIFY_SAME_BYTES(Global::Buffer_Envio, Global::Buffer{});
  }

  void onlyTheLowByteOfTheTerminalGoesOut() {
    // 290 is 256 + 34, so 34 is what remains in the low byte.
    harness_->window().Num_Terminal = 290;
    QTest::mouseClick(harness_->Find<QPushButton>("cmdOutrosBip"), Qt::LeftButton);
    QCOMPARE(harness_->library.CallsOf(Op::Envia_Dados).at(0).terminal, 34);
  }

  void openingAndClosing() {
    auto* open = harness_->Find<QPushButton>("cmdInicializa");
    auto* close = harness_->Find<QPushButton>("cmdFecha");
    harness_->window().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&harness_->window()));
    // Parks the focus elsewhere, so that finding it on cmdInicializa at the end cannot be a
    // remnant of the start. focusWidget() is null without an active window, hence the wait above.
    harness_->Find<QPushButton>("cmdSair")->setFocus();
    Global::Porta_Serial = 7;
    Global::Velocidade = 2400;
    // 0x100 is not zero as an int, but its low byte is, so the window must treat it as a failure.
    // Only one answer is scripted; the second attempt gets the library's default, which succeeds.
    harness_->library.Script(Op::InicializaCom, {0x100});  // only the low byte counts
    QTest::mouseClick(open, Qt::LeftButton);
    QCOMPARE(int(harness_->boxes.size()), 1);
    QCOMPARE(harness_->boxes[0].title, QStringLiteral("Error"));
    QCOMPARE(harness_->boxes[0].text, QStringLiteral("Error inicializando el puerto!"));
    QCOMPARE(harness_->boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(StatusText(*harness_), QStringLiteral("Error inicializando el puerto!"));
    QCOMPARE(StatusColour(*harness_), kRed);
    QVERIFY(!Global::Serial_Iniciada);
    QVERIFY(open->isEnabled());
    QVERIFY(!close->isEnabled());

    QTest::mouseClick(open, Qt::LeftButton);  // the operator tries again
    auto calls = harness_->library.CallsOf(Op::InicializaCom);
    QCOMPARE(int(calls.size()), 2);
    QCOMPARE(calls[1].port, 7);
    QCOMPARE(calls[1].speed, 2400);
    QVERIFY(Global::Serial_Iniciada);
    QCOMPARE(StatusText(*harness_), QStringLiteral("Puerto inicializado correctamente."));
    QCOMPARE(StatusColour(*harness_), kBlack);
    QVERIFY(!open->isEnabled());
    QVERIFY(close->isEnabled());
    QCOMPARE(int(harness_->boxes.size()), 1);

    // Opening an open link calls nothing.
    harness_->window().Inicializa_Serial();
    QCOMPARE(int(harness_->library.CallsOf(Op::InicializaCom).size()), 2);
    QCOMPARE(StatusText(*harness_), QStringLiteral("Serie ya inicializado!"));
    QCOMPARE(StatusColour(*harness_), kRed);

    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(int(harness_->library.CallsOf(Op::FinalizaCom).size()), 1);
    QVERIFY(!Global::Serial_Iniciada);
    QCOMPARE(StatusText(*harness_), QStringLiteral("Puerto cerrado correctamente."));
    QCOMPARE(StatusColour(*harness_), kBlack);
    QVERIFY(open->isEnabled());
    QVERIFY(!close->isEnabled());
    QCOMPARE(QApplication::focusWidget(), open);
    QVERIFY(!QGuiApplication::overrideCursor());
  }

  void waitCursorDuringTheFailureBox() {
    harness_->library.Script(Op::InicializaCom, {0});
    bool wait = false;
    // Runs while the box is being requested, so it catches the cursor before the handler has
    // returned and restored it.
    harness_->onBox = [&](const MessageBoxRequest&) { wait = WaitCursor::Shown(); };
    harness_->window().Inicializa_Serial();
    QVERIFY(wait);
    QVERIFY(!QGuiApplication::overrideCursor());
  }

  void closingReleasesTheLinkEveryTime() {
    // Never opened.
    harness_->window().close();
    // Closing the window calls FinalizaCom even though the link was never opened.
    QCOMPARE(int(harness_->library.CallsOf(Op::FinalizaCom).size()), 1);

    // Opened, closed by the button, then the window.
    cleanup();
    // A new harness starts with an empty record of calls, so the two counted below are one from
    // the button and one from closing the window.
    init();
    QTest::mouseClick(harness_->Find<QPushButton>("cmdInicializa"), Qt::LeftButton);
    QTest::mouseClick(harness_->Find<QPushButton>("cmdFecha"), Qt::LeftButton);
    harness_->window().close();
    QCOMPARE(int(harness_->library.CallsOf(Op::FinalizaCom).size()), 2);
    QVERIFY(!harness_->window().isVisible());
  }

  void conversionErrorEndsTheHandlerOnly() {
    auto& window = harness_->window();
    bool reachedTheEnd = false;
    // StrToInt() throws, which abandons the rest of the handler. RunHandler() catches the error
    // and turns it into a box, so the test itself goes on after the call.
    RunHandler(&window, [&] {
      StrToInt(QStringLiteral("x1"));
      reachedTheEnd = true;
    });
    QVERIFY(!reachedTheEnd);
    QCOMPARE(int(harness_->boxes.size()), 1);
    QCOMPARE(harness_->boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(harness_->boxes[0].title, QStringLiteral("Ejemplo de Aplicación Online"));
    QCOMPARE(harness_->boxes[0].text, QStringLiteral("'x1' is not a valid integer value."));
    // The window carries on.
    QTest::mouseClick(harness_->Find<QPushButton>("cmdOutrosBip"), Qt::LeftButton);
    QCOMPARE(StatusText(*harness_), QStringLiteral("Bip Corto:  Envio OK!"));
  }

  // A full stop is added unless the message already ends with one. No other ending counts, so
  // "Hola!" becomes "Hola!." and an empty message becomes a lone stop.
  void errorReportText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("no stop") << "Unable to write to /x/sistema.ini"
                             << "Unable to write to /x/sistema.ini.";
    QTest::newRow("stop kept") << "Done."
                               << "Done.";
    QTest::newRow("other end") << "Hola!"
                               << "Hola!.";
    QTest::newRow("empty") << ""
                           << ".";
  }
  void errorReportText() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ErrorReportText(message), shown);
  }

  // Blanks are accepted in front but not behind, and '$' introduces hexadecimal: $1F is 16 + 15 =
  // 31. In the invalid rows the value is a filler that is never compared.
  void strToInt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "12" << true << 12;
    QTest::newRow("negative") << "-3" << true << -3;
    QTest::newRow("leading blanks") << "  7" << true << 7;
    QTest::newRow("hex") << "$1F" << true << 31;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("letters") << "ab" << false << 0;
    QTest::newRow("decimal") << "1.5" << false << 0;
    QTest::newRow("trailing blank") << "2 " << false << 0;
    QTest::newRow("accent") << "ñ" << false << 0;
  }
  void strToInt() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // Either way out is checked against the row: returning normally fails an invalid text, and
    // throwing fails a valid one. The message has no full stop here; that is added when the error
    // is reported.
    try {
      const int result = StrToInt(text);
      QVERIFY(valid);
      QCOMPARE(result, value);
    } catch (const EConvertError& error) {
      QVERIFY(!valid);
      QCOMPARE(error.message(), QStringLiteral("'%1' is not a valid integer value").arg(text));
    }
  }

  void keyReleaseDoesNothing() {
    auto* button = harness_->Find<QPushButton>("cmdTimer");
    QTest::keyRelease(button, Qt::Key_A);
    QCOMPARE(StatusText(*harness_), QString());
    QVERIFY(harness_->library.Calls().empty());
  }
};

QTEST_MAIN(WindowLinkTest)
#include "tst_window_link.moc"
