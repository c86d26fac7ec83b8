// The real console over the real library and the simulator on a
// pseudo-terminal: what an operator does, and what the terminal receives.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "console/link/Global.h"
#include "console/link/TerminalLibrary.h"
#include "console/window/MessageBoxes.h"
#include "console/window/frmMain.h"
#include "console_driver.h"
#include "kavro2k.h"
#include "library_sim_process.h"

namespace {

constexpr int kPort = 3;  // the console's port on a first start

}  // namespace

class ConsoleSimTest : public QObject, private ConsoleDriver {
  Q_OBJECT

 private slots:
  void initTestCase() { PrepareConsoleApplication(boxes_); }

  void init() {
    boxes_.clear();
    directory_ = std::make_unique<ScratchWorkingDirectory>();
    sim_ = std::make_unique<SimProcess>(kPort, std::vector<std::string>{"--terminals", "1"});
    QVERIFY(sim_->started());
    window_ = std::make_unique<TfrmPrinc>(Kavro2kLibrary());
    window_->show();
    Drive(*window_);
  }

  void cleanup() {
    window_->close();
    window_.reset();
    sim_.reset();
    directory_.reset();
  }

  void directCommandsReachTheTerminal() {
    Click("cmdInicializa");
    QCOMPARE(Status(), QStringLiteral("Puerto inicializado correctamente."));
    QVERIFY(!Button("cmdInicializa")->isEnabled());
    QVERIFY(Button("cmdFecha")->isEnabled());

    Click("cmdOutrosBip");
    QCOMPARE(Status(), QStringLiteral("Bip Corto:  Envio OK!"));
    Click("cmdOutrosRele1");
    QCOMPARE(Status(), QStringLiteral("Acciona Relé 1 temporizado:  Envio OK!"));
    Click("cmdOutrosRele2");
    QCOMPARE(Status(), QStringLiteral("Acciona Relé 2 temporizado:  Envio OK!"));
    QVERIFY(WaitForSim(*sim_, "T1 relay2"));
    const std::vector<std::string> expected{"T1 beep", "T1 relay1 2s", "T1 relay2 2s"};
    QCOMPARE(CommandsFrom(*sim_, 0), expected);

    Click("cmdFecha");
    QCOMPARE(Status(), QStringLiteral("Puerto cerrado correctamente."));
    QVERIFY(Button("cmdInicializa")->hasFocus() || !window_->isActiveWindow());
    QVERIFY(Button("cmdInicializa")->isEnabled());
  }

  void commandOnAClosedLinkIsReportedInRed() {
    Click("cmdOutrosBip");
    QCOMPARE(Status(), QStringLiteral("Bip Corto: Puerto serie no fué inicializado!"));
    QCOMPARE(StatusColour(), QColor(255, 0, 0));
  }

  void portWithNothingBehindItGivesTheErrorBox() {
    Global::Porta_Serial = 9;  // no COM9 in the simulator's port folder
    const QString dangling = QString::fromStdString(sim_->folder() + "/COM9");
    QFile::link(QStringLiteral("/nonexistent/kavro-device"), dangling);
    Click("cmdInicializa");
    QCOMPARE(boxes_.size(), std::size_t{1});
    QCOMPARE(boxes_[0].title, QStringLiteral("Error"));
    QCOMPARE(boxes_[0].text, QStringLiteral("Error inicializando el puerto!"));
    QCOMPARE(boxes_[0].icon, QMessageBox::Critical);
    QCOMPARE(Status(), QStringLiteral("Error inicializando el puerto!"));
    QVERIFY(Button("cmdInicializa")->isEnabled());
    Global::Porta_Serial = kPort;
  }

  void configurationAndMessagesReachTheTerminal() {
    Click("cmdInicializa");
    Click("cmdEnviaGeral");
    QCOMPARE(Status(), QStringLiteral("Configuracion General:  Envio OK!"));
    Click("cmdConfigEntradas");
    QCOMPARE(Status(), QStringLiteral("Configuracion de entradas:  Envio OK!"));
    Click("cmdEnviaPadrao");
    QCOMPARE(Status(), QStringLiteral("Mensaje:  Envio OK!"));
    Edit("txtTempTempo")->setText(QStringLiteral("1"));
    Click("cmdEnviaTemporizada");
    QCOMPARE(Status(), QStringLiteral("Mensaje:  Envio OK!"));

    // The standard message comes back once the timed one has had its second.
    QVERIFY(WaitForSim(*sim_, "T1 display"));
    const std::vector<std::string> expected{
        "T1 config mode=1 time=2 reader=1 digits=6", "T1 inputs 5 1 7 6 17",
        "T1 message <date>\"               \" \"Pasar la Tarjeta\" fixed",
        "T1 message \"     Acceso     \" \"   Denegado     \" 1s",
        "T1 display <date>\"               \" \"Pasar la Tarjeta\""};
    QCOMPARE(CommandsFrom(*sim_, 0), expected);
  }

  void accentedTextReachesTheDisplay() {
    Click("cmdInicializa");
    Edit("txtMsgTemp1")->setText(QStringLiteral("Año ñá Ñé€¿"));
    Edit("txtMsgTemp2")->setText(QStringLiteral("Ω fuera"));  // not in the code page
    Click("cmdEnviaTemporizada");
    QVERIFY(WaitForSim(*sim_, "T1 message"));
    const std::vector<std::string> expected{
        "T1 message \"Año ñá Ñé€¿     \" \"? fuera         \" 2s"};
    QCOMPARE(CommandsFrom(*sim_, 0), expected);
  }

  void aCardIsShownAndAnswered() {
    Click("cmdInicializa");
    Click("cmdTimer");
    QCOMPARE(Button("cmdTimer")->text(), QStringLiteral("&Desativa Lectura"));
    const std::size_t from = sim_->Lines().size();
    sim_->Send("card 1 reader1 12345678");
    QTRY_COMPARE_WITH_TIMEOUT(Label("lblRecebido")->text(), QStringLiteral("12345678"), 10000);
    QCOMPARE(Label("lblRecebidoDe")->text(), QStringLiteral("Lector 1 Entrada"));
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("12345678"));
    QVERIFY(WaitForSim(*sim_, "T1 inputs"));
    const std::vector<std::string> expected{
        "T1 beep", "T1 relay1 2s", "T1 message \"     Acceso     \" \"   Denegado     \" 2s",
        "T1 inputs 5 1 7 6 17"};
    QCOMPARE(CommandsFrom(*sim_, from), expected);
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QString::number(K2K_NO_EVENT), 5000);  // polls go on

    sim_->Send("key 1 4321#");
    QTRY_COMPARE_WITH_TIMEOUT(Label("lblRecebido")->text(), QStringLiteral("4321"), 10000);
    QCOMPARE(Label("lblRecebidoDe")->text(), QStringLiteral("Teclado usando #"));
    QVERIFY(WaitForSim(*sim_, "T1 event confirmed", 2));
    QCOMPARE(sim_->Count("T1 event sent"), std::size_t{2});
  }

  void readingWithTheLinkClosedShowsTheLibrarysCode() {
    Click("cmdTimer");
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("1"), 5000);
    Label("lblStatus")->setText(QString());
    QTRY_COMPARE_WITH_TIMEOUT(Status(), QStringLiteral("1"), 5000);  // every poll

    Click("cmdTimer");
    QCOMPARE(Button("cmdTimer")->text(), QStringLiteral("&Activa Lectura"));
    QCOMPARE(Status(), QStringLiteral("Timer Desactivado"));
    QTest::qWait(400);
    QCOMPARE(Status(), QStringLiteral("Timer Desactivado"));  // no poll since
  }

 private:
  std::vector<MessageBoxRequest> boxes_;
  std::unique_ptr<ScratchWorkingDirectory> directory_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<TfrmPrinc> window_;
};

QTEST_MAIN(ConsoleSimTest)
#include "console_sim_test.moc"
