// The window as the operator first sees it: every control where it belongs,
// with its caption, range, start value and state, the tab order and the frame.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstring>
#include <span>

#include "console/window/ApplicationFont.h"
#include "console/window/ApplicationIdentity.h"
#include "console/window/LimitedEdit.h"
#include "console/window/Panel.h"
#include "console/window/TabbedNotebook.h"
#include "tests/app/WindowHarness.h"

namespace {

// Where each control stands, what it is and the caption, title or text it shows.
struct Control {
  // Doubles as the objectName handed to Find() and as the tag of the test row, so a failing run
  // names the control directly.
  const char* name;
  const char* kind;    // the class it must be (or derive from)
  const char* parent;  // objectName of the containing widget
  // Relative to the containing widget, or to the client corner when that is a Panel. For a label
  // the width is the least one accepted, see control().
  QRect geometry;
  const char* text;  // nullptr: not checked
};

// The leading blanks belong to the caption: texts are compared character by character, so trimming
// them here fails the pnlStatus row.
const char* const kStatusCaption = "   Estado:";
// One caption carries both headings. The run of blanks reaches across lblRecebido, which covers x
// 112 to 392, and puts "De:" ahead of lblRecebidoDe at x 440. The two literals are joined by the
// compiler, and the number of blanks is part of what is checked.
const char* const kRecebidoCaption =
    "   Dato Recibido:                                                                          "
    "    De:";

// Each entry becomes one row of control(). The order of entries carries no meaning; the tab order
// has its own list in tabOrder(). Captions include their '&', because text() and title() return
// the shortcut marker along with the letters. A spin or edit field added here also needs an entry
// in kSpinFields or kEditFields, or its row fails.
const Control kControls[] = {
    // Window client area.
    {"tabTabs", "TabbedNotebook", "frmPrinc", {8, 8, 553, 345}, nullptr},
    {"Button1", "QPushButton", "frmPrinc", {8, 363, 105, 25}, "Configurar Puerto"},
    {"cmdInicializa", "QPushButton", "frmPrinc", {128, 362, 113, 25}, "&Inicializar pto. Serie"},
    {"cmdFecha", "QPushButton", "frmPrinc", {256, 362, 105, 25}, "&Cerrar pto. Serie"},
    {"cmdTimer", "QPushButton", "frmPrinc", {376, 362, 97, 25}, "&Activa Lectura"},
    {"cmdSair", "QPushButton", "frmPrinc", {480, 362, 81, 25}, "&Salir"},
    {"pnlStatus", "Panel", "frmPrinc", {8, 398, 553, 35}, kStatusCaption},
    {"lblStatus", "QLabel", "pnlStatus", {64, 11, 457, 13}, ""},
    {"pnlRecebido", "Panel", "frmPrinc", {10, 438, 553, 35}, kRecebidoCaption},
    {"lblRecebido", "QLabel", "pnlRecebido", {112, 11, 281, 13}, ""},
    {"lblRecebidoDe", "QLabel", "pnlRecebido", {440, 11, 105, 13}, ""},
    // Page "&Configuración".
    {"grpTab0",
     "QGroupBox",
     "pageConfiguracion",
     {11, 8, 513, 145},
     "Configuración General - será enviado por el comando 100"},
    {"lblTab0Byte0",
     "QLabel",
     "grpTab0",
     {20, 28, 358, 13},
     "Byte   0 - modo de operación:                                     0 - Off line    1 - On "
     "line"},
    {"lblTab0Byte4",
     "QLabel",
     "grpTab0",
     {20, 52, 376, 13},
     "Byte   4 - tiempo de accionamiento:                            Tiempo  (1 a 30 segundos)"},
    {"lblTab0Byte6",
     "QLabel",
     "grpTab0",
     {20, 76, 479, 13},
     "Byte   6 - tipo de lector:                                                0 - código de "
     "barras  1 - proximidad o magnético"},
    {"Label16", "QLabel", "grpTab0", {374, 92, 122, 13}, "2- magnetico  3- Wiegand"},
    {"lblTab0Byte14",
     "QLabel",
     "grpTab0",
     {20, 99, 315, 13},
     "Byte 14 - número de dígitos                                        4 a 14 dígitos"},
    {"lblTab0Byte14aux",
     "QLabel",
     "grpTab0",
     {20, 116, 148, 13},
     "               para código de barras"},
    {"txt100byte0", "SpinEdit", "grpTab0", {204, 24, 37, 22}, nullptr},
    {"txt100byte4", "SpinEdit", "grpTab0", {204, 48, 37, 22}, nullptr},
    {"txt100byte6", "SpinEdit", "grpTab0", {204, 72, 37, 22}, nullptr},
    {"txt100byte14", "SpinEdit", "grpTab0", {204, 96, 37, 22}, nullptr},
    {"cmdEnviaGeral",
     "QPushButton",
     "pageConfiguracion",
     {196, 289, 169, 25},
     "&Enviar Configuración General"},
    {"Image1", "QLabel", "pageConfiguracion", {8, 152, 169, 137}, nullptr},
    {"Image3", "QLabel", "pageConfiguracion", {176, 152, 209, 145}, nullptr},
    {"Image2", "QLabel", "pageConfiguracion", {376, 160, 145, 121}, nullptr},
    {"Panel1", "Panel", "pageConfiguracion", {146, 159, 219, 208}, ""},
    // Port panel.
    {"Label10", "QLabel", "Panel1", {1, 1, 213, 16}, "Configuración del Puerto"},
    {"Label11", "QLabel", "Panel1", {36, 39, 97, 13}, "Puerto Serie (1 a 10)"},
    {"SpinEdit1", "SpinEdit", "Panel1", {156, 36, 37, 22}, nullptr},
    {"Label14", "QLabel", "Panel1", {22, 71, 95, 13}, "Velocidaddel Puerto"},
    {"ComboBox1", "QComboBox", "Panel1", {127, 68, 64, 21}, "9600"},
    {"Label15", "QLabel", "Panel1", {30, 117, 69, 13}, "Nº Kavro (1-34)"},
    {"seKavro", "SpinEdit", "Panel1", {144, 114, 43, 22}, nullptr},
    {"Button2", "QPushButton", "Panel1", {19, 166, 75, 25}, "Aceptar"},
    {"Button3", "QPushButton", "Panel1", {120, 162, 75, 25}, "Cancelar"},
    // Page "&Mensajes".
    {"grpTab1",
     "QGroupBox",
     "pageMensajes",
     {14, 16, 513, 145},
     "Mensaje - enviado por comando 104"},
    {"lnlMensPadrao", "QLabel", "grpTab1", {72, 32, 74, 13}, "Mensaje Patrón"},
    {"Label1", "QLabel", "grpTab1", {328, 32, 104, 13}, "Mensaje Temporizado"},
    {"Label2", "QLabel", "grpTab1", {16, 56, 35, 13}, "Linea 1"},
    {"Label5", "QLabel", "grpTab1", {280, 56, 35, 13}, "Linea 1"},
    {"Label3", "QLabel", "grpTab1", {16, 82, 35, 13}, "Linea 2"},
    {"Label6", "QLabel", "grpTab1", {280, 82, 35, 13}, "Linea 2"},
    {"Label4", "QLabel", "grpTab1", {16, 106, 35, 13}, "Tiempo"},
    {"Label7", "QLabel", "grpTab1", {280, 106, 35, 13}, "Tiempo"},
    {"lblMaximo1", "QLabel", "grpTab1", {186, 59, 43, 13}, "(máx. 16)"},
    {"lblMaximo2", "QLabel", "grpTab1", {186, 83, 43, 13}, "(máx. 16)"},
    {"lblMaximo3", "QLabel", "grpTab1", {450, 59, 43, 13}, "(máx. 16)"},
    {"lblMaximo4", "QLabel", "grpTab1", {450, 83, 43, 13}, "(máx. 16)"},
    {"Label8", "QLabel", "grpTab1", {94, 107, 19, 13}, "(fijo)"},
    {"Label9", "QLabel", "grpTab1", {358, 107, 36, 13}, "(1 a 30)"},
    {"txtMsgPadrao1", "LimitedEdit", "grpTab1", {60, 55, 121, 21}, ""},
    {"txtMsgPadrao2", "LimitedEdit", "grpTab1", {60, 79, 121, 21}, "Pasar la Tarjeta"},
    {"txtPadraoTempo", "LimitedEdit", "grpTab1", {60, 103, 29, 21}, "255"},
    {"CheckBox1", "QCheckBox", "grpTab1", {136, 112, 129, 17}, "Linea 1 Fecha y Hora"},
    {"txtMsgTemp1", "LimitedEdit", "grpTab1", {324, 55, 121, 21}, "     Acceso     "},
    {"txtMsgTemp2", "LimitedEdit", "grpTab1", {324, 79, 121, 21}, "   Denegado     "},
    {"txtTempTempo", "LimitedEdit", "grpTab1", {324, 103, 29, 21}, "2"},
    {"cmdEnviaPadrao", "QPushButton", "pageMensajes", {96, 281, 169, 25}, "Envia Mensaje &Patrón"},
    {"cmdEnviaTemporizada",
     "QPushButton",
     "pageMensajes",
     {280, 281, 169, 25},
     "Envia Mensaje &Temporizado"},
    // Page "&Entradas".
    {"grpTab2",
     "QGroupBox",
     "pageEntradas",
     {14, 13, 513, 257},
     "Configuración de Entradas - enviado por el comando 107"},
    {"lbl107Byte0",
     "QLabel",
     "grpTab2",
     {24, 24, 239, 13},
     "Byte 0 - número de dígitos para el teclado (0 a 20):"},
    {"lbl107byte1",
     "QLabel",
     "grpTab2",
     {24, 50, 269, 13},
     "Byte 1 - eco en display (0 - no, 1 - sin, 2 - eco asteriscos):"},
    {"lbl107byte2", "QLabel", "grpTab2", {24, 76, 122, 13}, "Byte 2 - Habilita Entradas:"},
    {"lblEntrada0", "QLabel", "grpTab2", {24, 95, 102, 13}, "0 - no acepta entrada"},
    {"lblEntrada1", "QLabel", "grpTab2", {24, 110, 72, 13}, "1 - solo teclado"},
    {"lblEntrada2", "QLabel", "grpTab2", {24, 126, 72, 13}, "2 - solo lector 1"},
    {"lblEntrada3", "QLabel", "grpTab2", {24, 142, 72, 13}, "3 - solo lector 2"},
    {"lblEntrada4", "QLabel", "grpTab2", {24, 158, 96, 13}, "4 - teclado y lector 1"},
    {"lblEntrada5", "QLabel", "grpTab2", {168, 110, 97, 13}, "5 - teclado e lector 2"},
    {"lblEntrada6", "QLabel", "grpTab2", {168, 126, 97, 13}, "6 - lector 1 e lector 2"},
    {"lblEntrada7", "QLabel", "grpTab2", {168, 142, 138, 13}, "7 - teclado, lector 1 e lector 2"},
    {"lblEntrada8", "QLabel", "grpTab2", {168, 160, 111, 13}, "8 - sensor da torniquete"},
    {"Label12",
     "QLabel",
     "grpTab2",
     {24, 186, 281, 33},
     "Byte 3 - Tempo máximo para entrada via teclado                               (segundos, 1 a "
     "30):"},
    {"Label13",
     "QLabel",
     "grpTab2",
     {24, 226, 291, 13},
     "Byte 4 - Posición del cursor para entrada via teclado (1 a 32): "},
    {"txt107byte0", "SpinEdit", "grpTab2", {316, 19, 37, 22}, nullptr},
    {"txt107byte1", "SpinEdit", "grpTab2", {316, 46, 37, 22}, nullptr},
    {"txt107byte2", "SpinEdit", "grpTab2", {316, 72, 37, 22}, nullptr},
    {"txt107byte3", "SpinEdit", "grpTab2", {316, 184, 37, 22}, nullptr},
    {"txt107byte4", "SpinEdit", "grpTab2", {316, 222, 37, 22}, nullptr},
    {"cmdConfigEntradas",
     "QPushButton",
     "pageEntradas",
     {168, 281, 201, 25},
     "E&nvia Configuración de las Entradas"},
    // Page "&Otros".
    {"cmdOutrosBip", "QPushButton", "pageOtros", {12, 10, 169, 25}, "Bip Corto - Comando &8"},
    {"cmdOutrosRele1",
     "QPushButton",
     "pageOtros",
     {12, 50, 169, 25},
     "Acciona Relé 1 - Comando &1"},
    {"cmdOutrosRele2",
     "QPushButton",
     "pageOtros",
     {12, 90, 169, 25},
     "Acciona Relé 2 - Comando &2"},
};

// The range and start value of every spin field.
struct SpinField {
  // Also the tag of the data row, from which spinField() finds the widget again.
  const char* name;
  // Both bounds are inclusive, and the start value has to lie between them, since a QSpinBox
  // clamps what it is given.
  int minimum, maximum, value;
};

// The fields differ, so each range is spelled out: txt100byte4, for instance, runs from 1 to 30
// and starts at 2, figures that spinFieldsTakeArrowsOnly() relies on as well.
const SpinField kSpinFields[] = {
    {"txt100byte0", 0, 1, 1},   {"txt100byte4", 1, 30, 2},  {"txt100byte6", 0, 3, 1},
    {"txt100byte14", 4, 14, 6}, {"SpinEdit1", 1, 10, 3},    {"seKavro", 1, 34, 1},
    {"txt107byte0", 0, 20, 5},  {"txt107byte1", 0, 2, 1},   {"txt107byte2", 0, 8, 7},
    {"txt107byte3", 0, 8, 6},   {"txt107byte4", 0, 32, 17},
};

// The typing limit of every edit field (0: none).
struct EditField {
  const char* name;
  // Counts characters and binds typing only. It is read back through typingLimit(), not through
  // QLineEdit's maxLength().
  int limit;
};

// txtMsgTemp1 with its 16 and txtTempTempo with its 2 are the fields editLimitStopsTypingNotCode()
// types into, so a change of either limit has to be carried over to the texts expected there.
const EditField kEditFields[] = {
    {"txtMsgPadrao1", 16}, {"txtMsgPadrao2", 16}, {"txtPadraoTempo", 0},
    {"txtMsgTemp1", 16},   {"txtMsgTemp2", 16},   {"txtTempTempo", 2},
};

// Every other control starts enabled and shown.
const char* const kStartDisabled[] = {"cmdFecha", "txtPadraoTempo"};
// Only a control hidden in its own right belongs here. What merely stands inside a hidden panel or
// on a page at the back is not listed.
const char* const kStartHidden[] = {"Panel1"};

// Compares the characters, not the pointers: equal literals in two tables need not share an
// address. The span lets one function take both lists although their lengths differ.
bool Listed(const char* name, std::span<const char* const> names) {
  return std::any_of(names.begin(), names.end(),
                     [name](const char* n) { return std::strcmp(n, name) == 0; });
}

// Tries the widget classes one after another, as they have no common call for their text.
// LimitedEdit is served by the QLineEdit branch, and an editable combo box gives what stands in
// its edit line. A class without a branch yields the marker "<no text>", so a table row that
// expects a text for it, even an empty one, fails instead of passing unnoticed.
QString TextOf(QWidget* widget) {
  if (auto* w = qobject_cast<QPushButton*>(widget)) return w->text();
  if (auto* w = qobject_cast<QCheckBox*>(widget)) return w->text();
  if (auto* w = qobject_cast<QLabel*>(widget)) return w->text();
  if (auto* w = qobject_cast<QGroupBox*>(widget)) return w->title();
  if (auto* w = qobject_cast<Panel*>(widget)) return w->caption();
  if (auto* w = qobject_cast<QLineEdit*>(widget)) return w->text();
  if (auto* w = qobject_cast<QComboBox*>(widget)) return w->currentText();
  return QStringLiteral("<no text>");
}

}  // namespace

// Checks the window against the tables above and against figures in the tests themselves. QtTest
// runs the private slots in the order they are declared and calls each "_data" slot to fill the
// rows of the test it is named after. The tests reach the window through harness_, so what one of
// them changes stays visible to the next until Fresh() replaces the window.
class WindowLayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // One window serves the checks that only look; a test that changes
  // something opens a fresh one (Fresh()).
  void initTestCase() {
    // Runs once for the whole test program and ahead of the first window; the windows that Fresh()
    // builds later depend on this single call.
    PrepareApplication();
    Fresh();
  }
  // Destroys the last window within the run, while the QApplication still exists; widgets must not
  // outlive it.
  void cleanupTestCase() { harness_.reset(); }

  // The column holds an index into kControls rather than the entry, so Control need not be
  // registered with Qt's meta type system. The cast keeps the comparison between signed numbers.
  void control_data() {
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(kControls)); ++i) QTest::newRow(kControls[i].name) << i;
  }

  // Takes one table entry through existence, class, parent, place, text and state. A failing
  // QVERIFY or QCOMPARE returns from the function at once, which is why the pointer checks stand
  // before the lines that use the pointers.
  void control() {
    QFETCH(int, row);
    const Control& expected = kControls[row];
    auto* widget = harness_->Find<QWidget>(expected.name);
    QVERIFY2(widget, expected.name);
    // inherits() follows the meta objects by class name, so a derived class passes. On failure the
    // message shows the class actually found.
    QVERIFY2(widget->inherits(expected.kind), widget->metaObject()->className());
    QVERIFY(widget->parentWidget());
    QCOMPARE(widget->parentWidget()->objectName(), QString::fromLatin1(expected.parent));
    // A copy, because the expectation is adjusted up to twice below while the table stays
    // constant.
    QRect geometry = expected.geometry;
    // A bordered panel places its controls from its client area's corner.
    if (auto* panel = qobject_cast<Panel*>(widget->parentWidget())) {
      // With a client origin of (2, 2), say, lblStatus would be expected at (66, 13) instead of
      // (64, 11). The size is not touched.
      geometry.translate(panel->clientOrigin());
    }
    // Only a wider label is excused. One narrower than the table says goes on to the plain
    // comparison and fails there.
    if (qobject_cast<QLabel*>(widget) && widget->width() > geometry.width()) {
      // A label that sizes itself to its caption, in a font wider than the form's.
      QCOMPARE(widget->width(), widget->sizeHint().width());
      // The width has just been shown to equal the size hint, so it is taken over as expected;
      // position and height are still compared with the table.
      geometry.setWidth(widget->width());
    }
    QCOMPARE(widget->geometry(), geometry);
    // A null text skips the check, whereas "" demands an empty one. The literals hold accented
    // letters in UTF-8, hence fromUtf8() here and Latin-1 only for the plain object names.
    if (expected.text) QCOMPARE(TextOf(widget), QString::fromUtf8(expected.text));
    // isEnabled() is also false below a disabled ancestor, so a disabled panel or page would show
    // up in the rows of its children.
    QCOMPARE(widget->isEnabled(), !Listed(expected.name, kStartDisabled));
    // isHidden() reports the widget's own flag. isVisible() would be false for everything in
    // Panel1 and on the three pages at the back, although those controls are not hidden
    // themselves.
    QCOMPARE(!widget->isHidden(), !Listed(expected.name, kStartHidden));
    // Every spin and edit field has its row in the tables below.
    const auto named = [&](const auto& row) { return std::strcmp(row.name, expected.name) == 0; };
    // The cast picks out the spin fields by class, so a control whose limits were never written
    // down is caught. The opposite mistake, limits for a control that is not there, fails in
    // spinField(). The lambda takes either kind of row because both structs have a name member.
    if (qobject_cast<QSpinBox*>(widget)) {
      QVERIFY(std::any_of(std::begin(kSpinFields), std::end(kSpinFields), named));
    }
    if (qobject_cast<LimitedEdit*>(widget)) {
      QVERIFY(std::any_of(std::begin(kEditFields), std::end(kEditFields), named));
    }
  }

  // The column names and types must match the QFETCH lines of spinField(), which looks them up by
  // name at run time.
  void spinField_data() {
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("value");
    for (const SpinField& field : kSpinFields) {
      QTest::newRow(field.name) << field.minimum << field.maximum << field.value;
    }
  }

  void spinField() {
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, value);
    // The tag of the current row is the field's objectName, so no separate column is needed for
    // it.
    auto* spin = harness_->Find<QSpinBox>(QTest::currentDataTag());
    QVERIFY(spin);
    QCOMPARE(spin->minimum(), minimum);
    QCOMPARE(spin->maximum(), maximum);
    QCOMPARE(spin->value(), value);
  }

  void editField_data() {
    QTest::addColumn<int>("limit");
    for (const EditField& field : kEditFields) QTest::newRow(field.name) << field.limit;
  }

  // The two limits are held apart because QLineEdit applies maxLength() to setText() as well: a
  // maxLength() of 16 would shorten texts put in by the program. 32767 is the value a QLineEdit
  // starts with.
  void editField() {
    QFETCH(int, limit);
    auto* edit = harness_->Find<LimitedEdit>(QTest::currentDataTag());
    QVERIFY(edit);
    QCOMPARE(edit->typingLimit(), limit);
    QCOMPARE(edit->maxLength(), 32767);  // a set text is never cut
  }

  // Every caption fits its control in the font the window ends up with.
  void noCaptionIsClipped() {
    // Failures are gathered and reported together at the end, so a single run lists each caption
    // that is too wide, with the widths in pixels.
    QStringList clipped;
    const auto check = [&](QWidget* widget, const QString& text, int room) {
      QString plain = text;
      // The marker is not drawn, so "&Salir" is measured as "Salir".
      plain.remove(QLatin1Char('&'));
      // Measured in the widget's own font, since some captions are bold and others are not. A
      // caption exactly as wide as its room still passes.
      const int needed = widget->fontMetrics().horizontalAdvance(plain);
      if (needed > room) {
        clipped << QStringLiteral("%1 needs %2, has %3")
                       .arg(widget->objectName())
                       .arg(needed)
                       .arg(room);
      }
    };
    // findChildren() descends through all levels and ignores visibility, so the pages at the back
    // and the hidden port panel are covered too.
    for (auto* label : harness_->window().findChildren<QLabel*>()) {
      // A wrapped text is spread over several lines, so its length on a single line says nothing
      // about whether it fits.
      if (label->text().isEmpty() || label->wordWrap()) continue;
      check(label, label->text(), label->contentsRect().width());
    }
    for (auto* button : harness_->window().findChildren<QPushButton*>()) {
      // Eight pixels are set aside for the button's border: cmdSair, 81 wide, leaves 73 for its
      // caption.
      check(button, button->text(), button->width() - 8);
    }
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
  }

  void pagesInOrderWithFirstShown() {
    auto* tabs = harness_->Find<TabbedNotebook>("tabTabs");
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(0), QStringLiteral("&Configuración"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("&Mensajes"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("&Entradas"));
    QCOMPARE(tabs->tabText(3), QStringLiteral("&Otros"));
    // Four tabs at three to a row make two rows: tabs 0 to 2 share one and tab 3 stands alone in
    // the other.
    QCOMPARE(tabs->tabsPerRow(), 3);
    QCOMPARE(tabs->rowCount(), 2);
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("pageConfiguracion"));
    // The current page's row lies next to the page: "&Otros" sits above.
    QVERIFY(tabs->tabRect(3).top() < tabs->tabRect(0).top());
    // The first and last of the three are compared, which shows that the row has not been broken
    // in between.
    QCOMPARE(tabs->tabRect(0).top(), tabs->tabRect(2).top());
    // The page lies below the tabs.
    QVERIFY(tabs->currentWidget()->geometry().top() > tabs->tabRect(0).bottom());
    // Choosing the lone tab makes the rows change places: its row moves down to the page, so its
    // top now lies below that of tab 0.
    tabs->setCurrentIndex(3);
    QVERIFY(tabs->tabRect(3).top() > tabs->tabRect(0).top());
    // Put back because this test works on the shared window without calling Fresh().
    tabs->setCurrentIndex(0);
  }

  void clickingATabShowsItsPage() {
    Fresh();
    auto* tabs = harness_->Find<TabbedNotebook>("tabTabs");
    // The click goes to the notebook itself, in whose coordinates tabRect() answers. The rectangle
    // is asked for again at each click, since the rows can move when the current page changes.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QCOMPARE(tabs->currentIndex(), 1);
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(3).center());
    QCOMPARE(tabs->currentIndex(), 3);
  }

  void acceleratorsShowPages() {
    Fresh();
    auto& window = harness_->window();
    window.activateWindow();
    // Activation is granted by the window system some time after the request, and Qt's shortcuts
    // respond only in the active window. Without the wait the key presses could go nowhere.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* tabs = harness_->Find<TabbedNotebook>("tabTabs");
    QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
    QCOMPARE(tabs->currentIndex(), 1);
    QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
    QCOMPARE(tabs->currentIndex(), 3);
    // "&Cerrar pto. Serie" lays claim to the same letter, but cmdFecha starts disabled, so Alt+C
    // is left to the tab. Enabling that button first would make the key ambiguous.
    QTest::keyClick(&window, Qt::Key_C, Qt::AltModifier);
    QCOMPARE(tabs->currentIndex(), 0);
    // A button's accelerator clicks it.
    QTest::keyClick(&window, Qt::Key_O, Qt::AltModifier);
    // Needs "&Otros" in front, as the line before arranges: a shortcut on a page that is not shown
    // does not fire.
    QTest::keyClick(&window, Qt::Key_8, Qt::AltModifier);
    // A button triggered by its shortcut is pressed at once but released by a timer a moment
    // later, so the call to the library is waited for instead of being expected immediately.
    QTRY_COMPARE(harness_->library.CallsOf(ScriptedLibrary::Operation::Envia_Dados).size(), 1u);
  }

  // Looks at what the tables leave out: the check mark, the speed list, the timer and the link
  // flag. It opens its own window, because the clicks and keys of earlier tests would otherwise
  // show in these values.
  void startState() {
    Fresh();
    auto& window = harness_->window();
    QCOMPARE(harness_->Find<QLabel>("lblStatus")->text(), QString());
    QCOMPARE(harness_->Find<QLabel>("lblRecebido")->text(), QString());
    QCOMPARE(harness_->Find<QLabel>("lblRecebidoDe")->text(), QString());
    QVERIFY(!harness_->Find<QPushButton>("cmdFecha")->isEnabled());
    QVERIFY(harness_->Find<QPushButton>("cmdInicializa")->isEnabled());
    QVERIFY(harness_->Find<QCheckBox>("CheckBox1")->isChecked());
    // Index 2 is "9600", the last of the three entries, which agrees with the text that kControls
    // gives for ComboBox1.
    QCOMPARE(harness_->Find<QComboBox>("ComboBox1")->currentIndex(), 2);
    QStringList items;
    for (int i = 0; i < harness_->Find<QComboBox>("ComboBox1")->count(); ++i) {
      items << harness_->Find<QComboBox>("ComboBox1")->itemText(i);
    }
    // The extra parentheses keep the commas inside the braces from being read as further arguments
    // of the macro.
    QCOMPARE(items, (QStringList{"1200", "2400", "9600"}));
    QVERIFY(harness_->Find<QComboBox>("ComboBox1")->isEditable());
    QVERIFY(!Global::Serial_Iniciada);
    // The interval, in milliseconds, is already set although the timer stands still.
    QCOMPARE(window.timer().interval(), 100);
    QVERIFY(!window.timer().isActive());
    QCOMPARE(window.timer().objectName(), QStringLiteral("Timer1"));
    QVERIFY(harness_->boxes.empty());
  }

  void fontsAndColours() {
    auto& window = harness_->window();
    const auto textColour = [](QWidget* w) { return w->palette().color(QPalette::WindowText); };
    for (const char* name : {"pnlStatus", "pnlRecebido"}) {
      auto* panel = harness_->Find<QWidget>(name);
      QVERIFY(panel->font().bold());
      QCOMPARE(textColour(panel), QColor(0, 0, 255));
    }
    // These labels lie inside the blue panels, and a child takes over its parent's palette unless
    // it has its own. Black therefore shows that the labels set their colour themselves.
    for (const char* name : {"lblStatus", "lblRecebido", "lblRecebidoDe"}) {
      auto* label = harness_->Find<QWidget>(name);
      QVERIFY(label->font().bold());
      QCOMPARE(textColour(label), QColor(0, 0, 0));
    }
    QVERIFY(!harness_->Find<QWidget>("Label11")->font().bold());
    auto* caption = harness_->Find<QLabel>("Label10");
    // Without this flag a QLabel does not paint its background, and the Window colour checked
    // below would not be seen.
    QVERIFY(caption->autoFillBackground());
    QCOMPARE(caption->alignment(), Qt::AlignCenter);
    // The caption bar's font once the operator opens the port panel.
    window.Button1Click();
    QCOMPARE(caption->font(), WindowFont(13, false));
    // The caption bar takes its two colours from the window's palette, Highlight behind and Base
    // for the letters. The Active group is named outright so that the expected colours do not
    // depend on whether the window has the focus.
    QCOMPARE(caption->palette().color(QPalette::Window),
             window.palette().color(QPalette::Active, QPalette::Highlight));
    QCOMPARE(caption->palette().color(QPalette::WindowText),
             window.palette().color(QPalette::Active, QPalette::Base));
    QVERIFY(harness_->Find<QLabel>("Label12")->wordWrap());
  }

  // Each picture is smaller than its label, as with Image1 at 106 by 78 in a label of 169 by 137,
  // so the alignment decides where it appears.
  void pictures() {
    const struct {
      const char* name;
      QSize size;
    } pictures[] = {{"Image1", {106, 78}}, {"Image2", {100, 67}}, {"Image3", {189, 124}}};
    for (const auto& picture : pictures) {
      auto* label = harness_->Find<QLabel>(picture.name);
      QCOMPARE(label->pixmap().size(), picture.size);
      QCOMPARE(label->alignment(), Qt::AlignCenter);
    }
  }

  // The icon's renditions are the drawing as Qt's SVG engine renders it at
  // each size: a drawing changed without them shows here.
  void iconRenditionsMatchTheDrawing() {
    const QIcon drawing(QStringLiteral(":/icon/kavro-console.svg"));
    QVERIFY2(!drawing.isNull(), "the SVG icon engine plugin is missing");
    const QIcon icon = WindowIcon();
    // The sizes come from the same list the program offers, so one added there is checked without
    // a change here.
    for (int size : IconRenditionSizes()) {
      const QImage expected =
          drawing.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
      // Both images are brought to one format first, because QImage counts images of different
      // formats as unequal even when their pixels look the same.
      const QImage rendition =
          icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
      QVERIFY2(rendition == expected, qPrintable(IconRenditionPath(size)));
    }
  }

  // Follows Qt's focus chain once round and keeps the names on the list, in the order they are
  // met. The chain holds disabled and hidden widgets too, so cmdFecha and the controls of the port
  // panel have their places in it from the start.
  void tabOrder() {
    const QStringList expected = {
        "cmdInicializa", "cmdFecha", "cmdTimer", "cmdSair", "tabTabs",
        // "&Configuración"
        "cmdEnviaGeral", "txt100byte0", "txt100byte4", "txt100byte6", "txt100byte14", "SpinEdit1",
        "ComboBox1", "Button2", "Button3", "seKavro",
        // "&Mensajes"
        "txtMsgPadrao1", "txtMsgPadrao2", "txtPadraoTempo", "txtMsgTemp1", "txtMsgTemp2",
        "txtTempTempo", "CheckBox1", "cmdEnviaPadrao", "cmdEnviaTemporizada",
        // "&Entradas"
        "txt107byte0", "txt107byte1", "txt107byte2", "txt107byte3", "txt107byte4",
        "cmdConfigEntradas",
        // "&Otros"
        "cmdOutrosBip", "cmdOutrosRele1", "cmdOutrosRele2", "Button1"};
    QWidget* start = harness_->Find<QWidget>("cmdInicializa");
    QStringList chain;
    QWidget* widget = start;
    do {
      // The chain also runs through labels, panels and inner parts of compound widgets, which are
      // passed over here. A new control that is not on the list is passed over as well, so it has
      // to be added to be checked.
      if (expected.contains(widget->objectName()) && !chain.contains(widget->objectName())) {
        chain << widget->objectName();
      }
      // The chain is a ring, so coming back to the start ends the walk.
      widget = widget->nextInFocusChain();
    } while (widget != start);
    QCOMPARE(chain, expected);
  }

  void frame() {
    auto& window = harness_->window();
    QCOMPARE(window.objectName(), QStringLiteral("frmPrinc"));
    QCOMPARE(window.size(), QSize(572, 481));
    // Minimum and maximum equal the actual size, which is what keeps the operator from resizing
    // the window.
    QCOMPARE(window.minimumSize(), QSize(572, 481));
    QCOMPARE(window.maximumSize(), QSize(572, 481));
    QCOMPARE(window.windowTitle(),
             QStringLiteral("Telvar, S.L.  Ejemplo de Aplicación Online (Usando DLL de 32bits)"));
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QCOMPARE(window.pos(), QPoint(243, 119));
  }

  // Runs on txt100byte4, which starts at 2 within 1 to 30. The typed 9 lies within the range, so
  // it is the typing that is refused and not the value; after that, one key press and one step
  // lead to 3 and then 4.
  void spinFieldsTakeArrowsOnly() {
    Fresh();
    auto* spin = harness_->Find<QSpinBox>("txt100byte4");
    spin->setFocus();
    QTest::keyClicks(spin, "9");
    QCOMPARE(spin->value(), 2);
    QTest::keyClick(spin, Qt::Key_Up);
    QCOMPARE(spin->value(), 3);
    spin->stepBy(1);
    QCOMPARE(spin->value(), 4);
    spin->setValue(99);  // a value from code is clamped
    QCOMPARE(spin->value(), 30);
    spin->setValue(-5);
    QCOMPARE(spin->value(), 1);
  }

  void editLimitStopsTypingNotCode() {
    Fresh();
    // The field stands on the second page, and a widget on a page at the back cannot take the
    // focus.
    harness_->Find<TabbedNotebook>("tabTabs")->setCurrentIndex(1);
    auto* edit = harness_->Find<QLineEdit>("txtTempTempo");
    edit->setFocus();
    // The field starts with "2". Selected, it gives way to the first digit typed; left unselected,
    // it would use up one of the two places and "12" could not come out.
    edit->selectAll();
    QTest::keyClicks(edit, "1234");
    QCOMPARE(edit->text(), QStringLiteral("12"));
    auto* line = harness_->Find<QLineEdit>("txtMsgTemp1");
    const QString longText = QStringLiteral("A text of twenty-two.");
    // 21 characters against a limit of 16: set from code they all stay, then typing is refused,
    // while Backspace still works and leaves 20.
    line->setText(longText);
    QCOMPARE(line->text(), longText);
    line->setFocus();
    line->end(false);
    QTest::keyClicks(line, "x");
    QCOMPARE(line->text(), longText);  // still too long to type into
    QTest::keyClick(line, Qt::Key_Backspace);
    QCOMPARE(line->text(), longText.chopped(1));  // but it may be shortened
    // A paste keeps what fits.
    line->setText(QStringLiteral("0123456789"));
    line->setCursorPosition(5);
    // Ten characters are present, so six of the sixteen places are free: "abcdef" goes in at
    // position 5, "ghij" is dropped, and the cursor ends at 5 + 6 = 11.
    line->insert(QStringLiteral("abcdefghij"));
    QCOMPARE(line->text(), QStringLiteral("01234abcdef56789"));
    QCOMPARE(line->cursorPosition(), 11);
  }

 private:
  // The old window is destroyed first. Assigning the new one directly would build it while the old
  // one still existed, with both working on the same program-wide variables. Pointers obtained
  // from Find() before this call are dangling afterwards.
  void Fresh() {
    harness_.reset();
    harness_ = std::make_unique<WindowHarness>();
    harness_->Open();
  }

  // Owns the window along with the scripted library and the recorded message boxes. Empty until
  // initTestCase() has run.
  std::unique_ptr<WindowHarness> harness_;
};

// Supplies main() with a QApplication, which widgets require. Q_OBJECT is used in a .cpp here, so
// moc's output has to be included below, after the class it refers to.
QTEST_MAIN(WindowLayoutTest)
#include "tst_window_layout.moc"
