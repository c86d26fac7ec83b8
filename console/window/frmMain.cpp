/*
 * Runs the console's main window: it fills the controls from the stored settings, opens and closes
 * the serial link, sends commands to a terminal and polls it on a timer. A click passes from
 * BindClick through RunHandler to its handler. The handlers that carry data build it in
 * Global::Buffer_Envio, and Envia_Comando sends it, zeroes that buffer and writes the status line.
 * On a tick the poller is handed this window and reports back through ShowPollResult, ShowEvent
 * and Send. Port, speed, terminal number and the open flag are globals, so the handlers share them
 * without passing them on.
 */
#include "console/window/frmMain.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QSet>
#include <QTimer>

#include "console/link/CommandData.h"
#include "console/link/CommandTransport.h"
#include "console/settings/SettingsSequences.h"
#include "console/window/AccessibleNames.h"
#include "console/window/ApplicationFont.h"
#include "console/window/ComboPosition.h"
#include "console/window/ConsoleAccessibility.h"
#include "console/window/ErrorReport.h"
#include "console/window/IntegerConversion.h"
#include "console/window/MessageBoxes.h"
#include "console/window/Picture.h"
#include "console/window/WaitCursor.h"
#include "console/window/WindowsText.h"
#include "kavro2k.h"
#include "ui_frmMain.h"

namespace {

// Changes a copy of the widget's own palette, so its other colours stay as they are.
void SetTextColor(QWidget& widget, const QColor& color) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, color);
  widget.setPalette(palette);
}

// Speeds by their position in the speed list; no other speed has one.
constexpr std::int32_t kSpeeds[] = {1200, 2400, 9600};

// 9600 gives 2, while 4800 gives -1, so callers must test the result before using it as an index.
// The positions are also those of the form's speed list, whose entries have to keep this order.
int SpeedPosition(std::int32_t speed) {
  for (int i = 0; i < 3; ++i) {
    if (kSpeeds[i] == speed) return i;
  }
  return -1;
}

}  // namespace

// Stands outside the unnamed namespace because Q_INIT_RESOURCE declares a function that must be
// found at global scope; the macro cannot be used inside a namespace.
static void InitImages() {
  Q_INIT_RESOURCE(images);
}

TfrmPrinc::TfrmPrinc(TerminalLibrary& library, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::TfrmPrinc>()), library_(library), poller_(library) {
  // Comes before the Picture() calls below, whose ":/images/" paths resolve only once the
  // resources are registered.
  InitImages();
  InstallConsoleAccessibility();
  ui_->setupUi(this);
  NameControls(*this);
  ui_->Image1->setPixmap(Picture(QStringLiteral(":/images/keypad.png")));
  ui_->Image3->setPixmap(Picture(QStringLiteral(":/images/terminal.bmp")));
  ui_->Image2->setPixmap(Picture(QStringLiteral(":/images/card.png")));

  // The frame: fixed size, system menu and close box only.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(572, 481);
  move(243, 119);

  // The casts give the list a single element type; panels and labels mixed would not deduce one.
  for (QWidget* bold :
       {static_cast<QWidget*>(ui_->pnlStatus), static_cast<QWidget*>(ui_->pnlRecebido),
        static_cast<QWidget*>(ui_->lblStatus), static_cast<QWidget*>(ui_->lblRecebido),
        static_cast<QWidget*>(ui_->lblRecebidoDe)}) {
    bold->setFont(WindowFont(11, true));
  }
  // The port panel's caption bar in the active caption's colours (its font
  // comes when the panel is first shown).
  QPalette caption = ui_->Label10->palette();
  caption.setColor(QPalette::Window, palette().color(QPalette::Active, QPalette::Highlight));
  caption.setColor(QPalette::WindowText, palette().color(QPalette::Active, QPalette::Base));
  ui_->Label10->setPalette(caption);
  ui_->Panel1->hide();
  FitAutoSizeLabels();

  // Created stopped: cmdTimerClick starts it. It must exist before the window can close, since
  // FormClose stops it without a null test.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TfrmPrinc::Timer1Timer);

  BindClick(ui_->cmdSair, &TfrmPrinc::cmdSairClick);
  BindClick(ui_->Button1, &TfrmPrinc::Button1Click);
  BindClick(ui_->Button2, &TfrmPrinc::Button2Click);
  BindClick(ui_->Button3, &TfrmPrinc::Button3Click);
  BindClick(ui_->cmdInicializa, &TfrmPrinc::cmdInicializaClick);
  BindClick(ui_->cmdFecha, &TfrmPrinc::cmdFechaClick);
  BindClick(ui_->cmdTimer, &TfrmPrinc::cmdTimerClick);
  BindClick(ui_->cmdEnviaGeral, &TfrmPrinc::cmdEnviaGeralClick);
  BindClick(ui_->cmdEnviaPadrao, &TfrmPrinc::cmdEnviaPadraoClick);
  BindClick(ui_->cmdEnviaTemporizada, &TfrmPrinc::cmdEnviaTemporizadaClick);
  BindClick(ui_->cmdConfigEntradas, &TfrmPrinc::cmdConfigEntradasClick);
  BindClick(ui_->cmdOutrosBip, &TfrmPrinc::cmdOutrosBipClick);
  BindClick(ui_->cmdOutrosRele1, &TfrmPrinc::cmdOutrosRele1Click);
  BindClick(ui_->cmdOutrosRele2, &TfrmPrinc::cmdOutrosRele2Click);

  // The window sees key presses before its controls do.
  qApp->installEventFilter(this);

  // Last, because FormCreate writes into controls and needs the form built. It runs under
  // RunHandler like the click handlers.
  RunHandler(this, [this] { FormCreate(); });
}

TfrmPrinc::~TfrmPrinc() {
  // Done while the object is still whole, so that no event is filtered through it while its
  // members and children are torn down. The application object must therefore outlive the window.
  qApp->removeEventFilter(this);
}

// Labels size themselves to their caption, except the few of fixed size:
// where this font draws a caption wider than the form's measure, the label
// grows to the right instead of cutting it.
void TfrmPrinc::FitAutoSizeLabels() {
  const QSet<QString> fixedSize = {"lblStatus", "lblRecebido", "lblRecebidoDe", "Label10",
                                   "Label12"};
  for (QLabel* label : findChildren<QLabel*>()) {
    // An empty label has no caption to fit. This runs once, from the constructor, so text set
    // later is not measured again.
    if (label->text().isEmpty() || fixedSize.contains(label->objectName())) continue;
    const int needed = label->sizeHint().width();
    // Grows but never shrinks: a label 80 wide that needs 95 becomes 95, one that needs 60 stays
    // at 80.
    if (needed > label->width()) label->resize(needed, label->height());
  }
}

// The member pointer is captured by value, so the connection does not depend on this call's
// arguments. A handler stopped by an error, such as a time that is not an integer, ends in
// RunHandler and not in Qt's event loop.
void TfrmPrinc::BindClick(QPushButton* button, void (TfrmPrinc::*handler)()) {
  connect(button, &QPushButton::clicked, this,
          [this, handler] { RunHandler(this, [this, handler] { (this->*handler)(); }); });
}

// Installed on the application, this sees the events of all its objects, hence the tests:
// isWidgetType() has to come before the cast, and window() leaves out message boxes and other
// top-level windows. The base call returns false, so the control still gets its key. A release
// that a control ignores climbs to the parent and passes here again.
bool TfrmPrinc::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const auto* key = static_cast<QKeyEvent*>(event);
    RunHandler(this, [&] { FormKeyUp(key->key(), key->modifiers()); });
  }
  return QWidget::eventFilter(watched, event);
}

// The event is accepted after RunHandler returns, so an error in FormClose is reported but does
// not keep the window open.
void TfrmPrinc::closeEvent(QCloseEvent* event) {
  RunHandler(this, [this] { FormClose(); });
  event->accept();
}

// ---- Status line -----------------------------------------------------------

void TfrmPrinc::Muda_Status(const QString& text, bool isError) {
  // The colour is set along with the text each time, or the red of an earlier error would stay on
  // the next ordinary message.
  ui_->lblStatus->setText(text);
  SetTextColor(*ui_->lblStatus, isError ? QColor(255, 0, 0) : QColor(0, 0, 0));
}

// ---- Start and end ---------------------------------------------------------

void TfrmPrinc::FormCreate() {
  LoadSettings();
  // From here on the handlers keep cmdFecha enabled just while Serial_Iniciada is true; a change
  // to one needs the other.
  Global::Serial_Iniciada = false;
  ui_->cmdFecha->setEnabled(false);
  ui_->lblRecebido->setText(QString());
  ui_->lblRecebidoDe->setText(QString());
}

void TfrmPrinc::FormClose() {
  // No tick may poll a released link.
  Timer1->stop();
  // Declared after the timer is stopped and held to the end of the function, so the cursor covers
  // the library call. FinalizaCom is called whether or not the port was opened.
  WaitCursor wait;
  library_.FinalizaCom();
}

void TfrmPrinc::FormKeyUp(int /*key*/, Qt::KeyboardModifiers /*shift*/) {}

// Saves before closing, so an error while saving leaves the window open. close() then reaches
// FormClose through closeEvent. The title bar's close box goes straight to closeEvent, so what was
// edited on the pages is stored by this button alone.
void TfrmPrinc::cmdSairClick() {
  SaveSettings();
  close();
}

void TfrmPrinc::LoadSettings() {
  // The link values travel through references to the globals, which the callback reads to fill the
  // port controls. The page values come back as the result, so if the sequence stops on an error
  // the controls below keep what they held.
  const settings::PageValues page = settings::RunLoadSequence(
      settings::LinkRefs{Num_Terminal, Global::Porta_Serial, Global::Velocidade}, [this] {
        ui_->SpinEdit1->setValue(Global::Porta_Serial);
        ui_->seKavro->setValue(Num_Terminal);
        // "9600" whatever the stored speed; "Configurar Puerto" selects it.
        ui_->ComboBox1->setCurrentIndex(2);
      });
  ui_->txt100byte0->setValue(page.byte0);
  ui_->txt100byte4->setValue(page.byte4);
  ui_->txt100byte6->setValue(page.byte6);
  ui_->txt100byte14->setValue(page.byte14);
  ui_->txtMsgPadrao1->setText(FromWindowsText(page.padrao1));
  ui_->txtMsgPadrao2->setText(FromWindowsText(page.padrao2));
  ui_->txtPadraoTempo->setText(FromWindowsText(page.padraoTempo));
  ui_->txtMsgTemp1->setText(FromWindowsText(page.temp1));
  ui_->txtMsgTemp2->setText(FromWindowsText(page.temp2));
  ui_->txtTempTempo->setText(FromWindowsText(page.tempTempo));
  ui_->CheckBox1->setChecked(page.fechahora);
  ui_->txt107byte0->setValue(page.ebyte[0]);
  ui_->txt107byte1->setValue(page.ebyte[1]);
  ui_->txt107byte2->setValue(page.ebyte[2]);
  ui_->txt107byte3->setValue(page.ebyte[3]);
  ui_->txt107byte4->setValue(page.ebyte[4]);
}

// Texts are stored as Windows-1252, so a character outside it comes back as '?' on the next start.
// The two times are stored as typed, with no check that they are integers; that check is made when
// a message is sent. Port, speed and terminal number are not part of this: Button2Click writes
// them.
void TfrmPrinc::SaveSettings() {
  settings::PageValues page;
  page.byte0 = ui_->txt100byte0->value();
  page.byte4 = ui_->txt100byte4->value();
  page.byte6 = ui_->txt100byte6->value();
  page.byte14 = ui_->txt100byte14->value();
  page.padrao1 = ToWindowsText(ui_->txtMsgPadrao1->text());
  page.padrao2 = ToWindowsText(ui_->txtMsgPadrao2->text());
  page.padraoTempo = ToWindowsText(ui_->txtPadraoTempo->text());
  page.temp1 = ToWindowsText(ui_->txtMsgTemp1->text());
  page.temp2 = ToWindowsText(ui_->txtMsgTemp2->text());
  page.tempTempo = ToWindowsText(ui_->txtTempTempo->text());
  page.fechahora = ui_->CheckBox1->isChecked();
  page.ebyte = {ui_->txt107byte0->value(), ui_->txt107byte1->value(), ui_->txt107byte2->value(),
                ui_->txt107byte3->value(), ui_->txt107byte4->value()};
  settings::RunSaveSequence(page);
}

// ---- Port panel and link ---------------------------------------------------

void TfrmPrinc::Button1Click() {
  ui_->SpinEdit1->setValue(Global::Porta_Serial);
  const int position = SpeedPosition(Global::Velocidade);
  // A stored speed outside kSpeeds leaves the list where it was. With 4800 stored, the list stays
  // on the 9600 that LoadSettings selected, and confirming the panel then makes 9600 the speed.
  if (position >= 0) ui_->ComboBox1->setCurrentIndex(position);
  // The caption bar's face serves nothing else in the window: it is loaded
  // when it is first needed, not at start-up.
  if (!portCaptionFontSet_) {
    ui_->Label10->setFont(WindowFont(13, false));
    portCaptionFontSet_ = true;
  }
  ui_->Panel1->move(160, 25);
  ui_->Panel1->show();
}

// Takes the panel's values into the globals before writing them, and hides the panel last, so a
// failed write leaves it open. An open port is not reopened here: the new port and speed are used
// at the next InicializaCom.
void TfrmPrinc::Button2Click() {
  Global::Porta_Serial = ui_->SpinEdit1->value();
  Num_Terminal = ui_->seKavro->value();
  const int position = SelectedPosition(*ui_->ComboBox1);
  // With nothing selected the old speed stays. The position indexes kSpeeds directly, so the list
  // may not hold more entries than that array.
  if (position >= 0) Global::Velocidade = kSpeeds[position];
  settings::WriteLinkSettings(Num_Terminal, Global::Porta_Serial, Global::Velocidade);
  ui_->Panel1->hide();
}

// Leaves globals and stored settings alone; Button1Click refills the port, and a speed it knows,
// from the globals when the panel is next opened.
void TfrmPrinc::Button3Click() {
  ui_->Panel1->hide();
}

void TfrmPrinc::Inicializa_Serial() {
  WaitCursor wait;
  if (Global::Serial_Iniciada) {
    Muda_Status(QStringLiteral("Serie ya inicializado!"), true);
    return;
  }
  // The answer is judged by its low byte alone: 256 has a low byte of 0 and counts as a failure,
  // while -1 has 255 and counts as opened.
  const std::int32_t result = library_.InicializaCom(Global::Porta_Serial, Global::Velocidade);
  // Any answer whose low byte is not 0 means the port opened.
  if ((result & 0xFF) != K2K_OPEN_FAILED) {
    Global::Serial_Iniciada = true;
    Muda_Status(QStringLiteral("Puerto inicializado correctamente."), false);
    ui_->cmdInicializa->setEnabled(false);
    ui_->cmdFecha->setEnabled(true);
  } else {
    ShowMessageBox(this, QMessageBox::Critical, QStringLiteral("Error"),
                   QStringLiteral("Error inicializando el puerto!"));
    Muda_Status(QStringLiteral("Error inicializando el puerto!"), true);
  }
}

void TfrmPrinc::cmdInicializaClick() {
  Inicializa_Serial();
}

void TfrmPrinc::cmdFechaClick() {
  WaitCursor wait;
  library_.FinalizaCom();
  Muda_Status(QStringLiteral("Puerto cerrado correctamente."), false);
  ui_->cmdFecha->setEnabled(false);
  ui_->cmdInicializa->setEnabled(true);
  Global::Serial_Iniciada = false;
  // Has to follow the enabling above, since a disabled button cannot take the focus. The button
  // just clicked is disabled by now and cannot keep it.
  ui_->cmdInicializa->setFocus();
}

// ---- Transport -------------------------------------------------------------

std::int32_t TfrmPrinc::Envia_Comando(std::uint8_t terminal, std::uint8_t command,
                                      const Global::Buffer& data) {
  WaitCursor wait;
  // The click handlers pass Global::Buffer_Envio itself, by reference, so the buffer may be
  // cleared only after this call has used it.
  const SendOutcome outcome = SendCommand(library_, terminal, command, data);
  // Every send ends with the send buffer zero, whatever it carried.
  Limpa_Buffer(true);
  Muda_Status(FromWindowsText(outcome.status), outcome.isError);
  return outcome.result;
}

// The leading :: picks the free function of the same name; without it the member would call itself
// without end. Monta_Mensagem below does the same.
void TfrmPrinc::Limpa_Buffer(bool envio) {
  ::Limpa_Buffer(envio);
}

void TfrmPrinc::Monta_Mensagem(std::string line1, std::string line2, std::int32_t time) {
  ::Monta_Mensagem(Global::Buffer_Envio, std::move(line1), std::move(line2), time);
}

// Fills no data of its own: it relies on the previous send having left the buffer zero, as do the
// two relay handlers.
void TfrmPrinc::cmdOutrosBipClick() {
  Envia_Comando(Terminal(), K2K_CMD_SHORT_BEEP, Global::Buffer_Envio);
}

void TfrmPrinc::cmdOutrosRele1Click() {
  Envia_Comando(Terminal(), K2K_CMD_RELAY1_TIMED, Global::Buffer_Envio);
}

void TfrmPrinc::cmdOutrosRele2Click() {
  Envia_Comando(Terminal(), K2K_CMD_RELAY2_TIMED, Global::Buffer_Envio);
}

// ---- Configuration and message commands ------------------------------------

void TfrmPrinc::cmdEnviaGeralClick() {
  // Cleared first, so that a byte StoreGeneralConfig does not set cannot carry over from earlier
  // use.
  Limpa_Buffer(true);
  // The four values are matched to GeneralConfig by position, so their order here has to follow
  // its fields.
  StoreGeneralConfig(Global::Buffer_Envio,
                     GeneralConfig{ui_->txt100byte0->value(), ui_->txt100byte4->value(),
                                   ui_->txt100byte6->value(), ui_->txt100byte14->value()});
  Envia_Comando(Terminal(), K2K_CMD_GENERAL_CONFIG, Global::Buffer_Envio);
}

void TfrmPrinc::cmdEnviaPadraoClick() {
  std::string line1 = ToWindowsText(ui_->txtMsgPadrao1->text());
  // The marker goes into the copy being sent; the text field, and so the saved setting, stays
  // without it.
  if (ui_->CheckBox1->isChecked()) line1 = WithDateMarker(std::move(line1));
  // Text that is not an integer stops the handler here, before the send buffer is touched or
  // anything is sent.
  const std::int32_t time = StrToInt(ui_->txtPadraoTempo->text());
  std::string line2 = ToWindowsText(ui_->txtMsgPadrao2->text());
  Monta_Mensagem(std::move(line1), std::move(line2), time);
  Envia_Comando(Terminal(), K2K_CMD_MESSAGE, Global::Buffer_Envio);
}

void TfrmPrinc::cmdEnviaTemporizadaClick() {
  // Reads all the fields before Monta_Mensagem writes to the buffer, so a bad time leaves the
  // buffer as it was.
  MessageFields message = TimedMessageFields();
  Monta_Mensagem(std::move(message.line1), std::move(message.line2), message.time);
  Envia_Comando(Terminal(), K2K_CMD_MESSAGE, Global::Buffer_Envio);
}

void TfrmPrinc::cmdConfigEntradasClick() {
  Limpa_Buffer(true);
  StoreInputConfig(Global::Buffer_Envio, InputConfigFields());
  Envia_Comando(Terminal(), K2K_CMD_INPUT_CONFIG, Global::Buffer_Envio);
}

MessageFields TfrmPrinc::TimedMessageFields() {
  // The time first: a time that is not an integer stops before the lines are read.
  const std::int32_t time = StrToInt(ui_->txtTempTempo->text());
  std::string line2 = ToWindowsText(ui_->txtMsgTemp2->text());
  std::string line1 = ToWindowsText(ui_->txtMsgTemp1->text());
  return {std::move(line1), std::move(line2), time};
}

InputConfig TfrmPrinc::InputConfigFields() {
  return {ui_->txt107byte0->value(), ui_->txt107byte1->value(), ui_->txt107byte2->value(),
          ui_->txt107byte3->value(), ui_->txt107byte4->value()};
}

// ---- Online reading --------------------------------------------------------

void TfrmPrinc::cmdTimerClick() {
  // The caption names what the next click will do, not the present state, so it changes together
  // with the timer. After start() the first poll comes one full interval later, 100 ms.
  if (Timer1->isActive()) {
    ui_->cmdTimer->setText(QStringLiteral("&Activa Lectura"));
    Muda_Status(QStringLiteral("Timer Desactivado"), false);
    Timer1->stop();
  } else {
    ui_->cmdTimer->setText(QStringLiteral("&Desativa Lectura"));
    Muda_Status(QStringLiteral("Timer Activado"), false);
    Timer1->start();
  }
}

void TfrmPrinc::Timer1Timer() {
  // Off for the whole tick: ticks never overlap, and the next poll comes one
  // interval after this tick ends.
  Timer1->stop();
  // An error in the reply is reported here, with the timer still off, and
  // reading then goes on: the caption keeps saying that it is on.
  RunHandler(this, [this] { poller_.Tick(Terminal(), *this); });
  // Outside RunHandler, so it is reached after a failed tick too.
  Timer1->start();
}

// Replaces the text but not the colour, so the number appears in the colour of the last
// Muda_Status.
void TfrmPrinc::ShowPollResult(std::int32_t result) {
  ui_->lblStatus->setText(QString::number(result));
  // Shown while the rest of the tick runs.
  ui_->lblStatus->repaint();
}

void TfrmPrinc::ShowEvent(const std::string& source, const std::string& digits) {
  ui_->lblRecebidoDe->setText(FromWindowsText(source));
  const QString digitsText = FromWindowsText(digits);
  ui_->lblRecebido->setText(digitsText);
  // Each event replaces whatever the clipboard held, including something the operator copied from
  // elsewhere.
  QGuiApplication::clipboard()->setText(digitsText);
}

// The poller's own sends take the same path as the buttons: they zero Global::Buffer_Envio and
// write their outcome over the number ShowPollResult put in the status line. The result code is
// dropped here.
void TfrmPrinc::Send(std::uint8_t terminal, std::uint8_t command, const Global::Buffer& data) {
  Envia_Comando(terminal, command, data);
}
