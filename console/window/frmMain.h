// The operator's window: every control, the status line, the link control,
// the commands and online reading. A control's handler is named after the
// control and its event (cmdSairClick: the cmdSair button clicked), the form's
// after the form's event (FormCreate, FormKeyUp), as in frmMain.ui.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "console/link/Global.h"
#include "console/link/TerminalLibrary.h"
#include "console/online/EventPoller.h"
#include "console/online/ReadingWindow.h"

namespace Ui {
class TfrmPrinc;
}
class QPushButton;
class QTimer;

class TfrmPrinc : public QWidget, private ReadingWindow {
  Q_OBJECT

 public:
  // The window runs FormCreate before it returns; `library` serves every
  // call to the terminal for the window's whole life.
  explicit TfrmPrinc(TerminalLibrary& library, QWidget* parent = nullptr);
  ~TfrmPrinc() override;

  const Ui::TfrmPrinc& ui() const { return *ui_; }
  QTimer& timer() const { return *Timer1; }

  std::int32_t Num_Terminal = 1;

  void Muda_Status(const QString& text, bool isError);
  void Inicializa_Serial();

  // Handlers, each also reachable from its control.
  void FormCreate();
  void FormClose();
  void FormKeyUp(int key, Qt::KeyboardModifiers shift);
  void cmdSairClick();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void cmdInicializaClick();
  void cmdFechaClick();
  void cmdTimerClick();
  void cmdEnviaGeralClick();
  void cmdEnviaPadraoClick();
  void cmdEnviaTemporizadaClick();
  void cmdConfigEntradasClick();
  void cmdOutrosBipClick();
  void cmdOutrosRele1Click();
  void cmdOutrosRele2Click();
  void Timer1Timer();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::int32_t Envia_Comando(std::uint8_t terminal, std::uint8_t command,
                             const Global::Buffer& data);
  void Limpa_Buffer(bool envio);
  void Monta_Mensagem(std::string line1, std::string line2, std::int32_t time);

  // Online reading's view of the window (EventPoller runs the tick).
  void ShowPollResult(std::int32_t result) override;
  void ShowEvent(const std::string& source, const std::string& digits) override;
  MessageFields TimedMessageFields() override;
  InputConfig InputConfigFields() override;
  void Send(std::uint8_t terminal, std::uint8_t command, const Global::Buffer& data) override;

  void LoadSettings();
  void SaveSettings();
  std::uint8_t Terminal() const { return static_cast<std::uint8_t>(Num_Terminal); }
  void FitAutoSizeLabels();
  void BindClick(QPushButton* button, void (TfrmPrinc::*handler)());

  std::unique_ptr<Ui::TfrmPrinc> ui_;
  TerminalLibrary& library_;
  EventPoller poller_;
  QTimer* Timer1;
  bool portCaptionFontSet_ = false;
};
