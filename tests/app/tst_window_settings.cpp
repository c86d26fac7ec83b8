// The window and "sistema.ini": start-up fills the fields from it, the port
// panel writes the link keys, "&Salir" saves the pages, and a file the
// window cannot write or read sensibly never stops it.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>
#include <QtTest>

#include "tests/app/WindowHarness.h"

using Op = ScriptedLibrary::Operation;

namespace {

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
}

// The value of the first line "key=value" in the file, or a null string.
QString StoredValue(const QString& path, const QString& key) {
  const QString text = QString::fromLatin1(ReadFile(path));
  const QRegularExpression line(
      QStringLiteral("^%1=(.*?)\\r?$").arg(key),
      QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  const auto match = line.match(text);
  return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

class WindowSettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { PrepareApplication(); }
  void init() { harness_ = std::make_unique<WindowHarness>(); }
  void cleanup() { harness_.reset(); }

  void firstRunCreatesTheFileAndShowsDefaults() {
    QVERIFY(!QFile::exists(harness_->settingsFile()));
    auto& window = harness_->Open();
    QVERIFY(QFile::exists(harness_->settingsFile()));
    const QStringList keys = {"Kavro",  "Puerto", "Velocidad", "byte0",     "byte4",
                              "byte6",  "byte14", "padrao1",   "padrao2",   "PadraoTempo",
                              "temp1",  "temp2",  "TempTempo", "fechahora", "ebyte0",
                              "ebyte1", "ebyte2", "ebyte3",    "ebyte4"};
    for (const QString& key : keys) {
      QVERIFY2(!StoredValue(harness_->settingsFile(), key).isNull(), qPrintable(key));
    }
    QCOMPARE(window.Num_Terminal, 1);
    QCOMPARE(Global::Porta_Serial, 3);
    QCOMPARE(Global::Velocidade, 9600);
    QCOMPARE(harness_->Find<QSpinBox>("SpinEdit1")->value(), 3);
    QCOMPARE(harness_->Find<QSpinBox>("seKavro")->value(), 1);
    QCOMPARE(harness_->Find<QComboBox>("ComboBox1")->currentIndex(), 2);
    QCOMPARE(harness_->Find<QSpinBox>("txt100byte14")->value(), 6);
    QCOMPARE(harness_->Find<QLineEdit>("txtMsgPadrao2")->text(),
             QStringLiteral("Pasar la Tarjeta"));
    QCOMPARE(harness_->Find<QLineEdit>("txtMsgTemp1")->text(), QStringLiteral("     Acceso     "));
    QCOMPARE(harness_->Find<QLineEdit>("txtPadraoTempo")->text(), QStringLiteral("255"));
    QVERIFY(harness_->Find<QCheckBox>("CheckBox1")->isChecked());
    QCOMPARE(harness_->Find<QSpinBox>("txt107byte4")->value(), 17);
    QVERIFY(harness_->boxes.empty());
  }

  void storedValuesFillTheFields() {
    WriteFile(harness_->settingsFile(),
              "[INICIO]\r\nKavro=50\r\nbyte0=0\r\nbyte4=99\r\nbyte6=3\r\nbyte14=4\r\n"
              "[PUERTOS]\r\nPuerto=15\r\nVelocidad=2400\r\n"
              "[MSG]\r\npadrao1=\r\npadrao2=Bienvenido a la sede central\r\nPadraoTempo=255\r\n"
              "temp1=  Acceso  \r\ntemp2=Se\xf1or\r\nTempTempo=5\r\nfechahora=s\r\n"
              "[ENTRADAS]\r\nebyte0=20\r\nebyte1=2\r\nebyte2=0\r\nebyte3=30\r\nebyte4=1\r\n");
    auto& window = harness_->Open();
    QCOMPARE(window.Num_Terminal, 50);  // sent as it stands, shown clamped
    QCOMPARE(harness_->Find<QSpinBox>("seKavro")->value(), 34);
    QCOMPARE(Global::Porta_Serial, 15);
    QCOMPARE(harness_->Find<QSpinBox>("SpinEdit1")->value(), 10);
    QCOMPARE(Global::Velocidade, 2400);
    QCOMPARE(harness_->Find<QComboBox>("ComboBox1")->currentIndex(), 2);
    QCOMPARE(harness_->Find<QSpinBox>("txt100byte0")->value(), 0);
    QCOMPARE(harness_->Find<QSpinBox>("txt100byte4")->value(), 30);
    QCOMPARE(harness_->Find<QSpinBox>("txt100byte6")->value(), 3);
    QCOMPARE(harness_->Find<QSpinBox>("txt100byte14")->value(), 4);
    QCOMPARE(harness_->Find<QLineEdit>("txtMsgPadrao1")->text(), QString());
    // Longer than the typing limit, and shown in full.
    QCOMPARE(harness_->Find<QLineEdit>("txtMsgPadrao2")->text(),
             QStringLiteral("Bienvenido a la sede central"));
    QCOMPARE(harness_->Find<QLineEdit>("txtMsgTemp1")->text(), QStringLiteral("Acceso"));
    QCOMPARE(harness_->Find<QLineEdit>("txtMsgTemp2")->text(), QStringLiteral("Señor"));
    QCOMPARE(harness_->Find<QLineEdit>("txtTempTempo")->text(), QStringLiteral("5"));
    QVERIFY(!harness_->Find<QCheckBox>("CheckBox1")->isChecked());
    QCOMPARE(harness_->Find<QSpinBox>("txt107byte0")->value(), 20);
    QCOMPARE(harness_->Find<QSpinBox>("txt107byte3")->value(), 8);
    QCOMPARE(harness_->Find<QSpinBox>("txt107byte4")->value(), 1);

    QTest::mouseClick(harness_->Find<QPushButton>("cmdOutrosBip"), Qt::LeftButton);
    QCOMPARE(harness_->library.CallsOf(Op::Envia_Dados).at(0).terminal, 50);
  }

  void closeBoxSavesNothingSalirSaves() {
    harness_->Open();
    const QByteArray before = ReadFile(harness_->settingsFile());
    harness_->Find<QLineEdit>("txtMsgPadrao1")->setText(QStringLiteral("Buenos días"));
    harness_->Find<QSpinBox>("txt100byte4")->setValue(12);
    harness_->Find<QCheckBox>("CheckBox1")->setChecked(false);
    harness_->window().close();
    QCOMPARE(ReadFile(harness_->settingsFile()), before);
    QCOMPARE(int(harness_->library.CallsOf(Op::FinalizaCom).size()), 1);

    harness_->Open();
    harness_->Find<QLineEdit>("txtMsgPadrao1")->setText(QStringLiteral("Buenos días"));
    harness_->Find<QSpinBox>("txt100byte4")->setValue(12);
    harness_->Find<QCheckBox>("CheckBox1")->setChecked(false);
    harness_->Find<QSpinBox>("txt107byte2")->setValue(3);
    QTest::mouseClick(harness_->Find<QPushButton>("cmdSair"), Qt::LeftButton);
    QVERIFY(!harness_->window().isVisible());
    QCOMPARE(int(harness_->library.CallsOf(Op::FinalizaCom).size()), 2);
    const QString file = harness_->settingsFile();
    QCOMPARE(ReadFile(file).count("padrao1=Buenos d\xed"
                                  "as"),
             1);  // Windows-1252
    QCOMPARE(StoredValue(file, "byte4"), QStringLiteral("12"));
    QCOMPARE(StoredValue(file, "fechahora"), QStringLiteral("N"));
    QCOMPARE(StoredValue(file, "ebyte2"), QStringLiteral("3"));
    QCOMPARE(StoredValue(file, "Kavro"), QStringLiteral("1"));
  }

  void aceptarStoresThePanelAtOnce() {
    auto& window = harness_->Open();
    QTest::mouseClick(harness_->Find<QPushButton>("Button1"), Qt::LeftButton);
    auto* panel = harness_->Find<QWidget>("Panel1");
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->pos(), QPoint(160, 25));
    harness_->Find<QSpinBox>("SpinEdit1")->setValue(4);
    harness_->Find<QSpinBox>("seKavro")->setValue(12);
    harness_->Find<QComboBox>("ComboBox1")->setCurrentIndex(0);
    QTest::mouseClick(harness_->Find<QPushButton>("Button2"), Qt::LeftButton);
    QVERIFY(!panel->isVisible());
    QCOMPARE(window.Num_Terminal, 12);
    QCOMPARE(Global::Porta_Serial, 4);
    QCOMPARE(Global::Velocidade, 1200);
    QCOMPARE(StoredValue(harness_->settingsFile(), "Kavro"), QStringLiteral("12"));
    QCOMPARE(StoredValue(harness_->settingsFile(), "Puerto"), QStringLiteral("4"));
    QCOMPARE(StoredValue(harness_->settingsFile(), "Velocidad"), QStringLiteral("1200"));
  }

  void typedSpeedKeepsTheStoredOne() {
    harness_->Open();
    QTest::mouseClick(harness_->Find<QPushButton>("Button1"), Qt::LeftButton);
    auto* combo = harness_->Find<QComboBox>("ComboBox1");
    combo->setFocus();
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "19200");
    QTest::mouseClick(harness_->Find<QPushButton>("Button2"), Qt::LeftButton);
    QCOMPARE(Global::Velocidade, 9600);
    QCOMPARE(StoredValue(harness_->settingsFile(), "Velocidad"), QStringLiteral("9600"));
  }

  void unlistedSpeedKeepsThePanelsPosition() {
    WriteFile(harness_->settingsFile(), "[PUERTOS]\r\nVelocidad=4800\r\n");
    harness_->Open();
    QCOMPARE(Global::Velocidade, 4800);
    auto* combo = harness_->Find<QComboBox>("ComboBox1");
    combo->setCurrentIndex(1);  // the operator's choice of an earlier visit
    QTest::mouseClick(harness_->Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(combo->currentIndex(), 1);
    QTest::mouseClick(harness_->Find<QPushButton>("Button2"), Qt::LeftButton);
    QCOMPARE(Global::Velocidade, 2400);
    QCOMPARE(StoredValue(harness_->settingsFile(), "Velocidad"), QStringLiteral("2400"));
  }

  void aceptarWithTheLinkOpen() {
    auto& window = harness_->Open();
    QTest::mouseClick(harness_->Find<QPushButton>("cmdInicializa"), Qt::LeftButton);
    QVERIFY(Global::Serial_Iniciada);
    QTest::mouseClick(harness_->Find<QPushButton>("Button1"), Qt::LeftButton);
    harness_->Find<QSpinBox>("SpinEdit1")->setValue(6);
    harness_->Find<QSpinBox>("seKavro")->setValue(9);
    harness_->Find<QComboBox>("ComboBox1")->setCurrentIndex(1);
    QTest::mouseClick(harness_->Find<QPushButton>("Button2"), Qt::LeftButton);
    QCOMPARE(window.Num_Terminal, 9);
    // The open link is not reopened ...
    QCOMPARE(int(harness_->library.CallsOf(Op::InicializaCom).size()), 1);
    QCOMPARE(int(harness_->library.CallsOf(Op::FinalizaCom).size()), 0);
    // ... but the next command goes to the new terminal ...
    QTest::mouseClick(harness_->Find<QPushButton>("cmdOutrosBip"), Qt::LeftButton);
    QCOMPARE(harness_->library.CallsOf(Op::Envia_Dados).at(0).terminal, 9);
    // ... and the next opening uses the new port and speed.
    QTest::mouseClick(harness_->Find<QPushButton>("cmdFecha"), Qt::LeftButton);
    QTest::mouseClick(harness_->Find<QPushButton>("cmdInicializa"), Qt::LeftButton);
    const auto opens = harness_->library.CallsOf(Op::InicializaCom);
    QCOMPARE(int(opens.size()), 2);
    QCOMPARE(opens[0].port, 3);
    QCOMPARE(opens[0].speed, 9600);
    QCOMPARE(opens[1].port, 6);
    QCOMPARE(opens[1].speed, 2400);
  }

  void cancelarChangesNothing() {
    harness_->Open();
    const QByteArray before = ReadFile(harness_->settingsFile());
    QTest::mouseClick(harness_->Find<QPushButton>("Button1"), Qt::LeftButton);
    auto* port = harness_->Find<QSpinBox>("SpinEdit1");
    port->setValue(8);
    harness_->Find<QSpinBox>("seKavro")->setValue(20);
    QTest::mouseClick(harness_->Find<QPushButton>("Button3"), Qt::LeftButton);
    QVERIFY(!harness_->Find<QWidget>("Panel1")->isVisible());
    QCOMPARE(Global::Porta_Serial, 3);
    QCOMPARE(harness_->window().Num_Terminal, 1);
    QCOMPARE(ReadFile(harness_->settingsFile()), before);
    QCOMPARE(port->value(), 8);  // what the operator changed stays shown
    QTest::mouseClick(harness_->Find<QPushButton>("Button1"), Qt::LeftButton);
    QCOMPARE(port->value(), 3);
    QCOMPARE(harness_->Find<QSpinBox>("seKavro")->value(), 20);  // not refreshed
  }

  void panelBelongsToTheFirstPage() {
    harness_->Open();
    QTest::mouseClick(harness_->Find<QPushButton>("Button1"), Qt::LeftButton);
    auto* tabs = harness_->Find<QStackedWidget>("tabTabs");
    tabs->setCurrentIndex(2);
    QVERIFY(!harness_->Find<QWidget>("Panel1")->isVisible());
    tabs->setCurrentIndex(0);
    QVERIFY(harness_->Find<QWidget>("Panel1")->isVisible());
  }

  // Writes are refused: "sistema.ini" is a folder, which no one, not even
  // the superuser, can write as a file.
  void refusedWriteAtStart() {
    QVERIFY(QDir(harness_->directory()).mkdir(QStringLiteral("sistema.ini")));
    auto& window = harness_->Open();
    QCOMPARE(int(harness_->boxes.size()), 1);
    QCOMPARE(harness_->boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(harness_->boxes[0].title, QStringLiteral("Ejemplo de Aplicación Online"));
    QCOMPARE(harness_->boxes[0].text,
             QStringLiteral("Unable to write to %1/sistema.ini.").arg(QDir::currentPath()));
    QVERIFY(window.isVisible());
    QVERIFY(!harness_->Find<QPushButton>("cmdFecha")->isEnabled());
    QTest::mouseClick(harness_->Find<QPushButton>("cmdOutrosBip"), Qt::LeftButton);
    QCOMPARE(harness_->Find<QLabel>("lblStatus")->text(), QStringLiteral("Bip Corto:  Envio OK!"));
  }

  void refusedWriteAtSalirKeepsTheWindowOpen() {
    auto& window = harness_->Open();
    QVERIFY(QFile::remove(harness_->settingsFile()));
    QVERIFY(QDir(harness_->directory()).mkdir(QStringLiteral("sistema.ini")));
    QTest::mouseClick(harness_->Find<QPushButton>("cmdSair"), Qt::LeftButton);
    QCOMPARE(int(harness_->boxes.size()), 1);
    QVERIFY(harness_->boxes[0].text.startsWith(QStringLiteral("Unable to write to ")));
    QVERIFY(window.isVisible());
    QCOMPARE(int(harness_->library.CallsOf(Op::FinalizaCom).size()), 0);
  }

  void refusedWriteAtAceptarKeepsThePanel() {
    auto& window = harness_->Open();
    QVERIFY(QFile::remove(harness_->settingsFile()));
    QVERIFY(QDir(harness_->directory()).mkdir(QStringLiteral("sistema.ini")));
    QTest::mouseClick(harness_->Find<QPushButton>("Button1"), Qt::LeftButton);
    harness_->Find<QSpinBox>("seKavro")->setValue(7);
    QTest::mouseClick(harness_->Find<QPushButton>("Button2"), Qt::LeftButton);
    QCOMPARE(int(harness_->boxes.size()), 1);
    QCOMPARE(window.Num_Terminal, 7);
    QVERIFY(harness_->Find<QWidget>("Panel1")->isVisible());
  }

  void garbageFileNeverStopsTheWindow_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("no sections") << QByteArray("Kavro=5\nPuerto=2\n");
    QTest::newRow("bad numbers") << QByteArray(
        "[INICIO]\nKavro=abc\nbyte0=1.5\nbyte4=--7\nbyte6=-\nbyte14=99999999999\n"
        "[PUERTOS]\nPuerto=\nVelocidad=1,0\n[MSG]\nTempTempo=x\nPadraoTempo=-7-\n"
        "[ENTRADAS]\nebyte0=-2147483648\nebyte4=2147483647\n");
    QTest::newRow("nulls and binary") << QByteArray("[INICIO]\0\xff\xfe=\x01\x02\n[\n]]=[=\n", 20);
    QByteArray noise(4096, '\0');
    QRandomGenerator random(20261215);
    for (char& byte : noise) byte = char(random.bounded(256));
    QTest::newRow("noise") << noise;
    QTest::newRow("long value") << ("[MSG]\npadrao2=" + QByteArray(5000, 'x') + "\n");
  }

  void garbageFileNeverStopsTheWindow() {
    QFETCH(QByteArray, contents);
    WriteFile(harness_->settingsFile(), contents);
    auto& window = harness_->Open();
    QVERIFY(window.isVisible());
    for (QSpinBox* spin : window.findChildren<QSpinBox*>()) {
      QVERIFY(spin->value() >= spin->minimum() && spin->value() <= spin->maximum());
    }
    QVERIFY(harness_->Find<QLineEdit>("txtMsgPadrao2")->text().size() <= 2047);
    QTest::mouseClick(harness_->Find<QPushButton>("cmdSair"), Qt::LeftButton);
    QVERIFY(!window.isVisible());
  }

 private:
  std::unique_ptr<WindowHarness> harness_;
};

QTEST_MAIN(WindowSettingsTest)
#include "tst_window_settings.moc"
