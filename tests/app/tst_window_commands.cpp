// The configuration and message commands as the pages assemble them: one
// table over what the library is handed (command, length, all 100 bytes).
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "tests/app/WindowHarness.h"

using Op = ScriptedLibrary::Operation;

namespace {

QByteArray Block(std::initializer_list<int> bytes) {
  QByteArray block(100, '\0');
  int i = 0;
  for (int b : bytes) block[i++] = char(b);
  return block;
}

// Command 104: two 16-byte lines (Windows-1252, given exactly) and the time.
QByteArray Message(const QByteArray& line1, const QByteArray& line2, int time) {
  Q_ASSERT(line1.size() == 16 && line2.size() == 16);
  QByteArray block = line1 + line2 + char(time);
  block.resize(100, '\0');
  return block;
}

}  // namespace

class WindowCommandsTest : public OpenWindowTest {
  Q_OBJECT

 private slots:
  void command_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QVariantMap>("fields");  // control name -> text, value or checked
    QTest::addColumn<int>("command");         // -1: nothing is sent
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("report");  // the error report, if any

    const QString general = "cmdEnviaGeral", inputs = "cmdConfigEntradas",
                  standard = "cmdEnviaPadrao", timed = "cmdEnviaTemporizada";
    const QByteArray acceso = "     Acceso     ", denegado = "   Denegado     ";

    QTest::newRow("general, defaults")
        << general << QVariantMap{} << 100 << 50
        << Block({1, 1, 8, 8, 2, 2, 1, 3, 3, 0, 0, 0, 0, 0, 6, 0, 0, 1}) << "";
    QTest::newRow("general, limits")
        << general
        << QVariantMap{{"txt100byte0", 0},
                       {"txt100byte4", 30},
                       {"txt100byte6", 3},
                       {"txt100byte14", 14}}
        << 100 << 50 << Block({0, 1, 8, 8, 30, 30, 3, 3, 3, 0, 0, 0, 0, 0, 14, 0, 0, 1}) << "";
    QTest::newRow("inputs, defaults")
        << inputs << QVariantMap{} << 107 << 5 << Block({5, 1, 7, 6, 17}) << "";
    QTest::newRow("inputs, limits") << inputs
                                    << QVariantMap{{"txt107byte0", 20},
                                                   {"txt107byte1", 0},
                                                   {"txt107byte2", 8},
                                                   {"txt107byte3", 8},
                                                   {"txt107byte4", 32}}
                                    << 107 << 5 << Block({20, 0, 8, 8, 32}) << "";
    QTest::newRow("standard, defaults: empty line 1 with the date")
        << standard << QVariantMap{} << 104 << 33
        << Message("\xfe" + QByteArray(15, ' '), "Pasar la Tarjeta", 255) << "";
    QTest::newRow("standard, no date")
        << standard << QVariantMap{{"txtMsgPadrao1", "Hola"}, {"CheckBox1", false}} << 104 << 33
        << Message("Hola            ", "Pasar la Tarjeta", 255) << "";
    QTest::newRow("standard, 16 characters and the date: the last is lost")
        << standard << QVariantMap{{"txtMsgPadrao1", "ABCDEFGHIJKLMNOP"}} << 104 << 33
        << Message(QByteArray("\xfe") + "ABCDEFGHIJKLMNO", "Pasar la Tarjeta", 255) << "";
    QTest::newRow("standard, longer than 16 from the settings")
        << standard
        << QVariantMap{{"txtMsgPadrao1", "ABCDEFGHIJKLMNOPQRST"},
                       {"txtMsgPadrao2", "Bienvenido a la sede"},
                       {"CheckBox1", false}}
        << 104 << 33 << Message("ABCDEFGHIJKLMNOP", "Bienvenido a la ", 255) << "";
    QTest::newRow("standard, time not an integer")
        << standard << QVariantMap{{"txtPadraoTempo", "25x"}} << -1 << 0 << QByteArray()
        << "'25x' is not a valid integer value.";
    QTest::newRow("timed, defaults")
        << timed << QVariantMap{} << 104 << 33 << Message(acceso, denegado, 2) << "";
    QTest::newRow("timed, never the date")
        << timed << QVariantMap{{"CheckBox1", true}, {"txtMsgTemp1", "Acceso"}} << 104 << 33
        << Message("Acceso          ", denegado, 2) << "";
    QTest::newRow("timed, time 300 goes as its low byte")
        << timed << QVariantMap{{"txtTempTempo", "300"}} << 104 << 33
        << Message(acceso, denegado, 44) << "";
    QTest::newRow("timed, time -1") << timed << QVariantMap{{"txtTempTempo", "-1"}} << 104 << 33
                                    << Message(acceso, denegado, 255) << "";
    QTest::newRow("timed, time not an integer")
        << timed << QVariantMap{{"txtTempTempo", "x"}} << -1 << 0 << QByteArray()
        << "'x' is not a valid integer value.";
    QTest::newRow("timed, empty time") << timed << QVariantMap{{"txtTempTempo", ""}} << -1 << 0
                                       << QByteArray() << "'' is not a valid integer value.";
    QTest::newRow("timed, Windows-1252 text")
        << timed
        << QVariantMap{{"txtMsgTemp1", QString::fromUtf8("ñáÑé€¿")},
                       {"txtMsgTemp2", QString::fromUtf8("Año 日本 ü")}}
        << 104 << 33 << Message("\xf1\xe1\xd1\xe9\x80\xbf          ", "A\xf1o ?? \xfc        ", 2)
        << "";
  }

  void command() {
    QFETCH(QString, button);
    QFETCH(QVariantMap, fields);
    QFETCH(int, command);
    QFETCH(int, length);
    QFETCH(QByteArray, data);
    QFETCH(QString, report);
    for (auto field = fields.cbegin(); field != fields.cend(); ++field) {
      QWidget* widget = harness_->Find<QWidget>(field.key().toLatin1().constData());
      QVERIFY2(widget, qPrintable(field.key()));
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(field.value().toString());
      } else if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        check->setChecked(field.value().toBool());
      } else if (auto* spin = qobject_cast<QSpinBox*>(widget)) {
        spin->setValue(field.value().toInt());
      }
    }
    harness_->window().Num_Terminal = 7;
    auto* pushButton = harness_->Find<QPushButton>(button.toLatin1().constData());
    QMetaObject::invokeMethod(pushButton, "click");  // whatever page is shown

    const auto calls = harness_->library.CallsOf(Op::Envia_Dados);
    if (command < 0) {
      QVERIFY(calls.empty());
      QCOMPARE(int(harness_->boxes.size()), 1);
      QCOMPARE(harness_->boxes[0].text, report);
      QCOMPARE(harness_->boxes[0].icon, QMessageBox::Critical);
      return;
    }
    QVERIFY(harness_->boxes.empty());
    QCOMPARE(int(calls.size()), 1);
    QCOMPARE(calls[0].terminal, 7);
    QCOMPARE(calls[0].command, command);
    QCOMPARE(calls[0].length, length);
    const auto* expected = reinterpret_cast<const std::uint8_t*>(data.constData());
    QVERIFY_SAME_BYTES(calls[0].block, std::span<const std::uint8_t>(expected, 100));
    QVERIFY_SAME_BYTES(Global::Buffer_Envio, Global::Buffer{});
  }

  void statusNamesTheCommand_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("status");
    QTest::newRow("100") << "cmdEnviaGeral"
                         << "Configuracion General: Fallo de comunicación!";
    QTest::newRow("104") << "cmdEnviaTemporizada"
                         << "Mensaje: Fallo de comunicación!";
    QTest::newRow("107") << "cmdConfigEntradas"
                         << "Configuracion de entradas: Fallo de comunicación!";
  }
  void statusNamesTheCommand() {
    QFETCH(QString, button);
    QFETCH(QString, status);
    harness_->library.SetDefault(Op::Envia_Dados, 33);
    QMetaObject::invokeMethod(harness_->Find<QPushButton>(button.toLatin1().constData()), "click");
    QCOMPARE(int(harness_->library.CallsOf(Op::Envia_Dados).size()), 3);
    QCOMPARE(StatusText(*harness_), status);
  }
};

QTEST_MAIN(WindowCommandsTest)
#include "tst_window_commands.moc"
