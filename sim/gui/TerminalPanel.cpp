#include "TerminalPanel.h"

#include <chrono>
#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "ConfigWords.h"
#include "EventRecord.h"
#include "Lamp.h"
#include "LcdText.h"
#include "LcdView.h"

namespace kavro::sim::gui {

namespace {

constexpr int kShortBeepMs = 150, kLongBeepMs = 600;
constexpr qsizetype kMaxDigits = qsizetype(protocol::kDigitSlots);

double SecondsLeft(Clock::time_point until, Clock::time_point now) {
  return std::max(0.0, std::chrono::duration<double>(until - now).count());
}

QLabel* WordsLabel(const QString& name) {
  auto* label = new QLabel;
  label->setObjectName(name);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

}  // namespace

TerminalPanel::TerminalPanel(const Terminal& terminal, Send send, QWidget* parent)
    : QWidget(parent), terminal_(terminal), send_(std::move(send)) {
  shortBeeps_ = terminal.shortBeeps();
  longBeeps_ = terminal.longBeeps();
  beepOff_ = new QTimer(this);
  beepOff_->setSingleShot(true);
  connect(beepOff_, &QTimer::timeout, this, [this] { beepLamp_->SetLit(false); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  layout->addWidget(BuildOutputs());
  layout->addWidget(BuildConfiguration());
  layout->addWidget(BuildInputs());
  layout->addStretch(1);
  Refresh();
}

QWidget* TerminalPanel::BuildOutputs() {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);

  lcd_ = new LcdView;
  lcd_->setObjectName(QStringLiteral("lcd"));
  layout->addWidget(lcd_, 0, Qt::AlignHCenter);
  displayTime_ = new QLabel;
  displayTime_->setObjectName(QStringLiteral("displayTime"));
  displayTime_->setAlignment(Qt::AlignHCenter);
  layout->addWidget(displayTime_);

  auto* lamps = new QHBoxLayout;
  lampsLayout_ = lamps;
  lamps->setSpacing(6);
  for (int i = 0; i < 2; ++i) {
    relayLamps_[i] = new Lamp(QColor(0xe5, 0x39, 0x35));
    relayTexts_[i] = new QLabel;
    relayTexts_[i]->setObjectName(QStringLiteral("relay%1").arg(i + 1));
    relayTexts_[i]->setMinimumWidth(
        fontMetrics().horizontalAdvance(QStringLiteral("Relay 1: 30.0 s left")) + 4);
    lamps->addWidget(relayLamps_[i]);
    lamps->addWidget(relayTexts_[i]);
    lamps->addSpacing(8);
  }
  beepLamp_ = new Lamp(QColor(0xff, 0xc1, 0x07));
  beepText_ = new QLabel;
  beepText_->setObjectName(QStringLiteral("beeps"));
  lamps->addWidget(beepLamp_);
  lamps->addWidget(beepText_);
  lamps->addStretch(1);
  layout->addLayout(lamps);
  // The beeper's row in the narrow layout; empty, it takes no room.
  beeperRow_ = new QHBoxLayout;
  beeperRow_->setSpacing(6);
  beeperRow_->addStretch(1);
  layout->addLayout(beeperRow_);
  return box;
}

QWidget* TerminalPanel::BuildConfiguration() {
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* general = new QGroupBox(QStringLiteral("General configuration"));
  general_ = WordsLabel(QStringLiteral("generalConfig"));
  (new QVBoxLayout(general))->addWidget(general_);
  auto* inputs = new QGroupBox(QStringLiteral("Input configuration"));
  inputs_ = WordsLabel(QStringLiteral("inputConfig"));
  (new QVBoxLayout(inputs))->addWidget(inputs_);
  layout->addWidget(general, 4);
  layout->addWidget(inputs, 5);
  return box;
}

QWidget* TerminalPanel::BuildInputs() {
  auto* box = new QGroupBox(QStringLiteral("Inputs"));
  auto* layout = new QHBoxLayout(box);
  auto* left = new QGridLayout;
  left->setVerticalSpacing(4);

  cardNumber_ = new QLineEdit(QStringLiteral("12345678"));
  cardNumber_->setObjectName(QStringLiteral("cardNumber"));
  cardNumber_->setPlaceholderText(QStringLiteral("card number"));
  cardNumber_->setMaxLength(int(kMaxDigits));
  cardNumber_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,20}")), this));
  auto* cardLabel = new QLabel(QStringLiteral("Card"));
  cardLabel->setBuddy(cardNumber_);
  left->addWidget(cardLabel, 0, 0);
  left->addWidget(cardNumber_, 0, 1, 1, 2);

  auto* entry = new QRadioButton(QStringLiteral("Entry"));
  entry->setObjectName(QStringLiteral("entry"));
  entry->setChecked(true);
  exit_ = new QRadioButton(QStringLiteral("Exit"));
  exit_->setObjectName(QStringLiteral("exit"));
  auto* direction = new QButtonGroup(this);
  direction->addButton(entry);
  direction->addButton(exit_);
  left->addWidget(entry, 1, 1);
  left->addWidget(exit_, 1, 2);

  for (int i = 0; i < 2; ++i) {
    readers_[i] = new QPushButton(QStringLiteral("At reader %1").arg(i + 1));
    readers_[i]->setObjectName(QStringLiteral("reader%1").arg(i + 1));
    // For a screen reader, the row's label and the button's caption together.
    readers_[i]->setAccessibleName(QStringLiteral("Card at reader %1").arg(i + 1));
    const EventSource source = i == 0 ? EventSource::Reader1 : EventSource::Reader2;
    connect(readers_[i], &QPushButton::clicked, this, [this, source] { PresentCard(source); });
    left->addWidget(readers_[i], 2, 1 + i);
  }
  connect(cardNumber_, &QLineEdit::textChanged, this, [this](const QString& text) {
    for (QPushButton* reader : readers_) reader->setEnabled(!text.isEmpty());
  });

  left->addWidget(new QLabel(QStringLiteral("Turnstile")), 3, 0);
  for (int i = 0; i < 2; ++i) {
    const bool exit = i == 1;
    auto* sensor = new QPushButton(exit ? QStringLiteral("Exit") : QStringLiteral("Entry"));
    sensor->setObjectName(exit ? QStringLiteral("turnstileExit")
                               : QStringLiteral("turnstileEntry"));
    sensor->setAccessibleName(exit ? QStringLiteral("Turnstile exit")
                                   : QStringLiteral("Turnstile entry"));
    connect(sensor, &QPushButton::clicked, this, [this, exit] {
      send_(QueueEvent{
          terminal_.address(),
          MakeEventRecord(EventSource::Turnstile, exit ? EventKind::Exit : EventKind::Entry, {})});
    });
    left->addWidget(sensor, 3, 1 + i);
  }

  queue_ = new QLabel;
  queue_->setObjectName(QStringLiteral("queue"));
  left->addWidget(queue_, 4, 0, 1, 2);
  silent_ = new QCheckBox(QStringLiteral("Silent"));
  silent_->setObjectName(QStringLiteral("silent"));
  silent_->setToolTip(QStringLiteral("The terminal does not answer the line"));
  connect(silent_, &QCheckBox::clicked, this, [this](bool on) {
    send_(SetSilent{terminal_.address(), on});
  });
  left->addWidget(silent_, 4, 2);
  left->setRowStretch(5, 1);
  left->setColumnStretch(1, 1);
  left->setColumnStretch(2, 1);

  layout->addLayout(left, 1);
  layout->addSpacing(6);
  layout->addWidget(BuildKeypad());
  return box;
}

void TerminalPanel::SetNarrow(bool narrow) {
  // The relays' row, as wide as the panel's other parts together, holds the panel's width;
  // the beeper moves to a row of its own under it.
  QBoxLayout* from = narrow ? lampsLayout_ : beeperRow_;
  QBoxLayout* to = narrow ? beeperRow_ : lampsLayout_;
  if (to->indexOf(beepLamp_) >= 0) return;
  from->removeWidget(beepLamp_);
  from->removeWidget(beepText_);
  // Before the row's closing stretch.
  const int at = to->count() - 1;
  to->insertWidget(at, beepText_);
  to->insertWidget(at, beepLamp_);
  // The boxes' size hints are read at once (the window's narrowest size follows them),
  // not once the layout requests posted by the change are served.
  lampsLayout_->activate();
}

QWidget* TerminalPanel::BuildKeypad() {
  auto* keypad = new QWidget;
  keypad->setAccessibleName(QStringLiteral("Keypad"));
  auto* grid = new QGridLayout(keypad);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(3);
  keyEntry_ = new QLabel;
  keyEntry_->setObjectName(QStringLiteral("keyEntry"));
  keyEntry_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  keyEntry_->setFrameShape(QFrame::StyledPanel);
  keyEntry_->setFrameShadow(QFrame::Sunken);
  keyEntry_->setToolTip(QStringLiteral("Keypad entry so far; # or * sends it"));
  keyEntry_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  grid->addWidget(keyEntry_, 0, 0, 1, 3);
  static constexpr char kKeys[] = "123456789*0#";
  for (int i = 0; i < 12; ++i) {
    const QChar key = QLatin1Char(kKeys[i]);
    auto* button = new QPushButton(QString(key));
    button->setObjectName(QStringLiteral("key") + key);
    button->setAccessibleName(QStringLiteral("Key ") + key);
    button->setFixedSize(34, 26);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, key] { PressKey(key); });
    grid->addWidget(button, 1 + i / 3, i % 3);
  }
  ShowKeys();
  return keypad;
}

void TerminalPanel::PresentCard(EventSource reader) {
  const QString digits = cardNumber_->text();
  if (digits.isEmpty() || digits.size() > kMaxDigits) return;
  send_(QueueEvent{terminal_.address(),
                   MakeEventRecord(reader, exit_->isChecked() ? EventKind::Exit : EventKind::Entry,
                                   digits.toStdString())});
}

void TerminalPanel::PressKey(QChar key) {
  if (key == u'#' || key == u'*') {
    const std::string digits = keys_.toStdString();
    keys_.clear();
    ShowKeys();
    send_(QueueEvent{terminal_.address(),
                     MakeEventRecord(EventSource::Keypad,
                                     key == u'#' ? EventKind::Hash : EventKind::Star, digits)});
    return;
  }
  // A terminal takes at most 20 digits in one entry; more keys are ignored.
  if (keys_.size() < kMaxDigits) keys_ += key;
  ShowKeys();
}

void TerminalPanel::ShowKeys() {
  keyEntry_->setText(keys_.isEmpty() ? QStringLiteral(" ") : keys_.right(10));
}

void TerminalPanel::FlashBeep(bool longBeep) {
  beepLamp_->SetLit(true);
  beepOff_->start(longBeep ? kLongBeepMs : kShortBeepMs);
}

void TerminalPanel::Refresh(Clock::time_point now, const QDateTime& wall) {
  const Display& display = terminal_.display();
  lcd_->SetLines(LcdLine(display.line1, true, wall), LcdLine(display.line2, false, wall));
  if (const auto until = terminal_.displayUntil()) {
    const int left = int(std::ceil(SecondsLeft(*until, now)));
    displayTime_->setText(QStringLiteral("Timed message: %1 s left").arg(left));
  } else {
    displayTime_->setText(QStringLiteral("Standard message"));
  }

  for (int i = 0; i < 2; ++i) {
    const Relay& relay = terminal_.relay(i);
    QString state;
    switch (relay.state) {
      case RelayState::Off:
        state = QStringLiteral("off");
        break;
      case RelayState::On:
        state = QStringLiteral("on (fixed)");
        break;
      case RelayState::Timed:
        state = QStringLiteral("%1 s left").arg(SecondsLeft(relay.until, now), 0, 'f', 1);
        break;
    }
    relayLamps_[i]->SetLit(relay.state != RelayState::Off);
    relayTexts_[i]->setText(QStringLiteral("Relay %1: ").arg(i + 1) + state);
  }

  if (terminal_.longBeeps() > longBeeps_) {
    FlashBeep(true);
  } else if (terminal_.shortBeeps() > shortBeeps_) {
    FlashBeep(false);
  }
  shortBeeps_ = terminal_.shortBeeps();
  longBeeps_ = terminal_.longBeeps();
  beepText_->setText(QStringLiteral("Beeps: %1 short, %2 long").arg(shortBeeps_).arg(longBeeps_));

  general_->setText(GeneralConfigWords(terminal_.generalConfig()));
  inputs_->setText(InputConfigWords(terminal_.inputConfig()));
  queue_->setText(QStringLiteral("Pending events: %1").arg(terminal_.events().size()));
  silent_->setChecked(terminal_.silent());
}

}  // namespace kavro::sim::gui
