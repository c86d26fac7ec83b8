// The window from the keyboard and the mouse wheel: spin fields move only
// with their arrows, Enter and Space click the focused button, Ctrl+Tab
// turns the notebook's pages.
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QWheelEvent>
#include <QtTest>

#include "console/window/TabbedNotebook.h"
#include "tests/app/WindowHarness.h"

namespace {

// Makes a control visible: its page shown and, inside the port panel, the
// panel opened.
void Reveal(WindowHarness& harness, QWidget* control) {
  auto* tabs = harness.Find<TabbedNotebook>("tabTabs");
  for (QWidget* w = control; w; w = w->parentWidget()) {
    if (w->objectName() == QLatin1String("Panel1")) harness.window().Button1Click();
    if (w->parentWidget() == tabs) tabs->setCurrentWidget(w);
  }
  QVERIFY(control->isVisible());
}

// A wheel notch over a widget, as the window system delivers it.
void TurnWheel(QWidget* widget, int notches) {
  const QPointF local = QRectF(widget->rect()).center();
  QWheelEvent wheel(local, widget->mapToGlobal(local), QPoint(), QPoint(0, 120 * notches),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QSpontaneKeyEvent::setSpontaneous(&wheel);
  QApplication::sendEvent(widget, &wheel);
}

void ActivateWindow(WindowHarness& harness) {
  harness.window().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&harness.window()));
}

const char* const kSpinFields[] = {"txt100byte0", "txt100byte4", "txt100byte6", "txt100byte14",
                                   "SpinEdit1",   "seKavro",     "txt107byte0", "txt107byte1",
                                   "txt107byte2", "txt107byte3", "txt107byte4"};

const char* const kButtons[] = {
    "Button1",           "cmdInicializa", "cmdFecha",       "cmdTimer",       "cmdSair",
    "cmdEnviaGeral",     "Button2",       "Button3",        "cmdEnviaPadrao", "cmdEnviaTemporizada",
    "cmdConfigEntradas", "cmdOutrosBip",  "cmdOutrosRele1", "cmdOutrosRele2"};

}  // namespace

class WindowKeysTest : public OpenWindowTest {
  Q_OBJECT

 private slots:
  void spinFieldIgnoresWheelAndPageKeys_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : kSpinFields) QTest::newRow(name) << QString::fromLatin1(name);
  }

  void spinFieldIgnoresWheelAndPageKeys() {
    QFETCH(QString, name);
    ActivateWindow(*harness_);
    auto* spin = harness_->window().findChild<QSpinBox*>(name);
    QVERIFY(spin);
    Reveal(*harness_, spin);
    // Somewhere between its ends, so that any step would show.
    spin->setValue((spin->minimum() + spin->maximum()) / 2);
    const int start = spin->value();
    auto* button = harness_->Find<QPushButton>("Button1");
    button->setFocus();

    QList<QWidget*> targets = spin->findChildren<QWidget*>();
    targets << spin;
    for (QWidget* target : targets) {
      TurnWheel(target, 3);
      TurnWheel(target, -1);
    }
    QCOMPARE(spin->value(), start);
    QCOMPARE(QApplication::focusWidget(), button);  // the wheel took no focus

    spin->setFocus();
    for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageUp, Qt::Key_PageDown}) {
      QTest::keyClick(QApplication::focusWidget(), key);
    }
    QCOMPARE(spin->value(), start);

    // The arrows still step it, from the keyboard and with the mouse.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    QCOMPARE(spin->value(), start + 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(spin->value(), start);
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up =
        spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
    QTest::mouseClick(spin, Qt::LeftButton, {}, up.center());
    QCOMPARE(spin->value(), start + 1);
  }

  void keyClicksFocusedButton_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    for (const char* name : kButtons) {
      for (const auto& [keyName, key] :
           {std::pair{"Return", Qt::Key_Return}, std::pair{"Enter", Qt::Key_Enter},
            std::pair{"Space", Qt::Key_Space}}) {
        QTest::addRow("%s %s", name, keyName) << QString::fromLatin1(name) << int(key);
      }
    }
  }

  void keyClicksFocusedButton() {
    QFETCH(QString, name);
    QFETCH(int, key);
    ActivateWindow(*harness_);
    auto* button = harness_->window().findChild<QPushButton*>(name);
    QVERIFY(button);
    Reveal(*harness_, button);
    button->setEnabled(true);
    button->setFocus();
    QCOMPARE(QApplication::focusWidget(), button);
    QSignalSpy clicked(button, &QPushButton::clicked);
    QTest::keyClick(button, Qt::Key(key));
    QCOMPARE(clicked.count(), 1);
  }

  void enterReopensTheLinkAfterClosing() {
    ActivateWindow(*harness_);
    auto* open = harness_->Find<QPushButton>("cmdInicializa");
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Return);
    QVERIFY(Global::Serial_Iniciada);
    auto* close = harness_->Find<QPushButton>("cmdFecha");
    close->setFocus();
    QTest::keyClick(close, Qt::Key_Return);
    QVERIFY(!Global::Serial_Iniciada);
    QCOMPARE(QApplication::focusWidget(), open);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QVERIFY(Global::Serial_Iniciada);
  }

  void ctrlTabTurnsPagesInsideTheNotebook() {
    ActivateWindow(*harness_);
    auto* tabs = harness_->Find<TabbedNotebook>("tabTabs");
    harness_->Find<QWidget>("cmdEnviaGeral")->setFocus();
    const auto press = [](Qt::KeyboardModifiers modifiers) {
      const Qt::Key key = modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab;
      QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    press(Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 1);
    press(Qt::ControlModifier);
    press(Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 3);
    press(Qt::ControlModifier);  // round to the first
    QCOMPARE(tabs->currentIndex(), 0);
    press(Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(tabs->currentIndex(), 3);
    // The focus stays inside the notebook, on the page now shown.
    QVERIFY(tabs->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == tabs);
    // From the tabs themselves as well.
    tabs->setFocus();
    press(Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 0);
    // Outside the notebook, Ctrl+Tab turns nothing.
    harness_->Find<QWidget>("cmdSair")->setFocus();
    press(Qt::ControlModifier);
    QCOMPARE(tabs->currentIndex(), 0);
  }

  // Alt+E is "&Enviar Configuración General"'s and the page "&Entradas"'s, Alt+C
  // "&Cerrar pto. Serie"'s (once the link is open) and the page "&Configuración"'s: one press
  // focuses the button, the next shows the page.
  void sharedAcceleratorReachesButtonAndPage_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("fromPage");
    QTest::addColumn<int>("page");
    QTest::newRow("Alt+E") << "cmdEnviaGeral" << int(Qt::Key_E) << 0 << 2;
    QTest::newRow("Alt+C") << "cmdFecha" << int(Qt::Key_C) << 1 << 0;
  }

  void sharedAcceleratorReachesButtonAndPage() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(int, fromPage);
    QFETCH(int, page);
    auto& window = harness_->window();
    ActivateWindow(*harness_);
    window.Inicializa_Serial();
    auto* tabs = harness_->Find<TabbedNotebook>("tabTabs");
    tabs->setCurrentIndex(fromPage);
    harness_->Find<QWidget>("cmdSair")->setFocus();
    auto* target = window.findChild<QPushButton*>(button);
    QVERIFY(target);
    QSignalSpy clicked(target, &QPushButton::clicked);

    QTest::keyClick(&window, Qt::Key(key), Qt::AltModifier);
    QTest::keyClick(&window, Qt::Key(key), Qt::AltModifier);
    QCOMPARE(tabs->currentIndex(), page);
    QCOMPARE(clicked.count(), 0);
    // Whichever came first, the button had the focus on one of the two presses.
    tabs->setCurrentIndex(fromPage);
    harness_->Find<QWidget>("cmdSair")->setFocus();
    bool focused = false;
    for (int i = 0; i < 2; ++i) {
      QTest::keyClick(&window, Qt::Key(key), Qt::AltModifier);
      focused = focused || QApplication::focusWidget() == target;
    }
    QVERIFY(focused);
  }
};

QTEST_MAIN(WindowKeysTest)
#include "tst_window_keys.moc"
