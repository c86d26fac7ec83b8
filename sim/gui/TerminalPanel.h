// One emulated terminal in the window: its display, relays, beeper and configurations as
// the host left them, and the inputs an operator can give it (a card at a reader, a keypad
// entry, the turnstile sensor).
#pragma once

#include <functional>

#include <QDateTime>
#include <QWidget>

#include "InputLine.h"
#include "Terminal.h"

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kavro::sim::gui {

class Lamp;
class LcdView;

class TerminalPanel : public QWidget {
  Q_OBJECT

 public:
  // Carries out a command the panel's inputs make (an event to queue, silent on or off).
  using Send = std::function<void(const InputCommand&)>;

  TerminalPanel(const Terminal& terminal, Send send, QWidget* parent = nullptr);

  // Redraws from the terminal's state: `now` for the times left, `wall` for the date.
  void Refresh(Clock::time_point now, const QDateTime& wall);
  void Refresh() { Refresh(Clock::now(), QDateTime::currentDateTime()); }

  // Narrow: the beeper under the relays rather than beside them, for a screen with little
  // room beside the console.
  void SetNarrow(bool narrow);

  const Terminal& terminal() const { return terminal_; }
  LcdView* lcd() const { return lcd_; }
  QString keypadEntry() const { return keys_; }

 private:
  QWidget* BuildOutputs();
  QWidget* BuildConfiguration();
  QWidget* BuildInputs();
  QWidget* BuildKeypad();
  void PresentCard(EventSource reader);
  void PressKey(QChar key);
  void ShowKeys();
  void FlashBeep(bool longBeep);

  const Terminal& terminal_;
  Send send_;

  LcdView* lcd_ = nullptr;
  QLabel* displayTime_ = nullptr;
  Lamp* relayLamps_[2] = {};
  QLabel* relayTexts_[2] = {};
  Lamp* beepLamp_ = nullptr;
  QLabel* beepText_ = nullptr;
  QTimer* beepOff_ = nullptr;
  QLabel* general_ = nullptr;
  QLabel* inputs_ = nullptr;
  QBoxLayout* lampsLayout_ = nullptr;
  QBoxLayout* beeperRow_ = nullptr;
  QLineEdit* cardNumber_ = nullptr;
  QRadioButton* exit_ = nullptr;
  QPushButton* readers_[2] = {};
  QLabel* keyEntry_ = nullptr;
  QLabel* queue_ = nullptr;
  QCheckBox* silent_ = nullptr;

  QString keys_;
  int shortBeeps_ = 0, longBeeps_ = 0;
};

}  // namespace kavro::sim::gui
