#include "Terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kavro::sim {

namespace {

using protocol::Action;
using protocol::Frame;
using protocol::ReplyKind;

DisplayLine Blank() {
  DisplayLine line;
  line.fill(' ');
  return line;
}

std::string Seconds(Clock::duration left) {
  const double s = std::chrono::duration<double>(left).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.1fs", std::max(0.0, s));
  return text;
}

}  // namespace

Terminal::Terminal(std::uint8_t address, TerminalListener& listener)
    : address_(address), listener_(listener) {
  standard_ = {Blank(), Blank()};
  shown_ = standard_;
}

void Terminal::Say(const std::string& words) {
  listener_.OnLine("T" + std::to_string(address_) + " " + words);
}

int Terminal::actuationSeconds() const {
  return general_ ? (*general_)[4] : kDefaultActuationSeconds;
}

std::optional<Frame> Terminal::Handle(const Frame& request, Clock::time_point now) {
  if (silent_ || (request.control & protocol::kControlReply) != 0) return std::nullopt;
  Tick(now);

  if (request.isReset()) return Reset(request);

  if (last_ && last_->control == request.control && last_->code == request.code &&
      last_->length == request.length &&
      std::memcmp(last_->data.data(), request.data.data(), request.length) == 0) {
    Say("repeat");
    return last_->reply;
  }

  if (last_ && last_->deliveredEvent && !events_.empty()) {
    // The host only moves on after a valid reply, so the delivery went through.
    events_.pop_front();
    Say("event confirmed");
  }

  Exchange exchange;
  exchange.control = request.control;
  exchange.code = request.code;
  exchange.length = request.length;
  std::copy_n(request.data.begin(), request.length, exchange.data.begin());
  exchange.reply = CarryOut(request, now);
  exchange.deliveredEvent = exchange.reply.code == static_cast<std::uint8_t>(ReplyKind::Event);
  last_ = exchange;
  listener_.OnChanged(address_);
  return exchange.reply;
}

Frame Terminal::Reset(const Frame& request) {
  if (request.length != protocol::kResetDataSize) {
    Say("refused reset len=" + std::to_string(request.length));
    return protocol::MakeReply(request, ReplyKind::Nak);
  }
  const std::uint8_t token = request.data[0];
  const std::uint8_t taken = request.data[1];
  // The host says which reply it took last. If that was the event delivered last, it has
  // it; any other event delivered but not confirmed stays at the head and goes out again.
  if (last_ && last_->deliveredEvent && !events_.empty() &&
      taken == (last_->control & protocol::kControlSequence)) {
    events_.pop_front();
    Say("event confirmed");
  }
  last_.reset();
  Say("reset");
  listener_.OnChanged(address_);
  const std::uint8_t echo[] = {token};
  return protocol::MakeReply(request, ReplyKind::ResetAck, echo);
}

Frame Terminal::CarryOut(const Frame& request, Clock::time_point now) {
  const protocol::Command* command = protocol::FindCommand(request.code);
  if (command == nullptr || command->dataLength != request.length) {
    Say("refused " + std::to_string(request.code) + " len=" + std::to_string(request.length));
    return protocol::MakeReply(request, ReplyKind::Nak);
  }
  if (command->action != Action::Poll) {
    CarryOutCommand(*command, request, now);
    listener_.OnCarriedOut(request);
    return protocol::MakeReply(request, ReplyKind::Ack);
  }
  listener_.OnCarriedOut(request);
  if (events_.empty()) return protocol::MakeReply(request, ReplyKind::NoEvent);
  Say("event sent " + DescribeEvent(events_.front()));
  return protocol::MakeReply(request, ReplyKind::Event, events_.front());
}

void Terminal::CarryOutCommand(const protocol::Command& command, const Frame& request,
                               Clock::time_point now) {
  const std::uint8_t* data = request.data.data();
  switch (command.action) {
    case Action::RelayTimed:
      Actuate(command.relay, RelayState::Timed, now);
      return;
    case Action::RelayOn:
      Actuate(command.relay, RelayState::On, now);
      return;
    case Action::RelayOff:
      Actuate(command.relay, RelayState::Off, now);
      return;
    case Action::ShortBeep:
      ++shortBeeps_;
      Say("beep");
      return;
    case Action::LongBeep:
      ++longBeeps_;
      Say("beep long");
      return;
    case Action::ReleaseExit:
      ++exitReleases_;
      Say("release exit");
      return;
    case Action::ReleaseEntry:
      ++entryReleases_;
      Say("release entry");
      return;
    case Action::GeneralConfig: {
      general_.emplace();
      std::copy_n(data, kGeneralConfigSize, general_->begin());
      std::string words =
          "config mode=" + std::to_string(data[0]) + " time=" + std::to_string(data[4]) +
          " reader=" + std::to_string(data[6]) + " digits=" + std::to_string(data[14]);
      if (data[5] != data[4]) words += " time2=" + std::to_string(data[5]);
      Say(words);
      return;
    }
    case Action::Message:
      ShowMessage(request, now);
      return;
    case Action::InputConfig: {
      inputs_.emplace();
      std::copy_n(data, kInputConfigSize, inputs_->begin());
      std::string words = "inputs";
      for (std::uint8_t b : *inputs_) words += " " + std::to_string(b);
      Say(words);
      return;
    }
    case Action::Poll:
      return;
  }
}

void Terminal::Actuate(int index, RelayState state, Clock::time_point now) {
  Relay& relay = relays_[index];
  relay.state = state;
  std::string words = "relay" + std::to_string(index + 1);
  if (state == RelayState::Timed) {
    const int seconds = actuationSeconds();
    relay.until = now + std::chrono::seconds(seconds);
    words += " " + std::to_string(seconds) + "s";
  } else {
    words += state == RelayState::On ? " on" : " off";
  }
  Say(words);
}

void Terminal::ShowMessage(const Frame& request, Clock::time_point now) {
  Display message;
  std::copy_n(request.data.begin(), kDisplayColumns, message.line1.begin());
  std::copy_n(request.data.begin() + kDisplayColumns, kDisplayColumns, message.line2.begin());
  const std::uint8_t time = request.data[protocol::kMessageTimeByte];
  std::string words = "message " + QuoteText(message.line1, true) + " " + QuoteText(message.line2);
  if (time == protocol::kFixedMessageTime) {
    standard_ = message;
    shown_ = message;
    displayUntil_.reset();
    words += " fixed";
  } else {
    shown_ = message;
    displayUntil_ = now + std::chrono::seconds(time);
    words += " " + std::to_string(time) + "s";
  }
  Say(words);
}

void Terminal::Tick(Clock::time_point now) {
  bool changed = false;
  if (displayUntil_ && now >= *displayUntil_) {
    displayUntil_.reset();
    shown_ = standard_;
    Say("display " + QuoteText(shown_.line1, true) + " " + QuoteText(shown_.line2));
    changed = true;
  }
  for (Relay& relay : relays_) {
    if (relay.state == RelayState::Timed && now >= relay.until) {
      relay.state = RelayState::Off;
      changed = true;
    }
  }
  if (changed) listener_.OnChanged(address_);
}

std::optional<Clock::time_point> Terminal::NextDeadline() const {
  std::optional<Clock::time_point> next = displayUntil_;
  for (const Relay& relay : relays_) {
    if (relay.state == RelayState::Timed && (!next || relay.until < *next)) next = relay.until;
  }
  return next;
}

void Terminal::Beep(bool longBeep) {
  ++(longBeep ? longBeeps_ : shortBeeps_);
  Say(longBeep ? "beep long" : "beep");
  listener_.OnChanged(address_);
}

void Terminal::PulseRelay(int index, Clock::duration time, Clock::time_point now) {
  relays_[index].state = RelayState::Timed;
  relays_[index].until = now + time;
  const auto tenths = std::chrono::duration_cast<std::chrono::milliseconds>(time).count() / 100;
  std::string seconds = std::to_string(tenths / 10);
  if (tenths % 10 != 0) seconds += "." + std::to_string(tenths % 10);
  Say("relay" + std::to_string(index + 1) + " " + seconds + "s");
  listener_.OnChanged(address_);
}

void Terminal::SwitchRelay(int index, bool on) {
  Actuate(index, on ? RelayState::On : RelayState::Off, Clock::now());
  listener_.OnChanged(address_);
}

void Terminal::ShowRow(int row, std::span<const std::uint8_t> text, std::optional<int> seconds,
                       Clock::time_point now) {
  DisplayLine line = Blank();
  std::copy_n(text.begin(), std::min(text.size(), line.size()), line.begin());
  DisplayLine& shown = row == 1 ? shown_.line1 : shown_.line2;
  std::string words = "text " + std::to_string(row) + " " + QuoteText(line);
  if (seconds) {
    // Shown for its time; then the whole standard message is back.
    shown = line;
    displayUntil_ = now + std::chrono::seconds(*seconds);
    words += " " + std::to_string(*seconds) + "s";
  } else {
    (row == 1 ? standard_.line1 : standard_.line2) = line;
    if (!displayUntil_) shown = line;
    words += " fixed";
  }
  Say(words);
  listener_.OnChanged(address_);
}

void Terminal::ConfirmEvent() {
  if (events_.empty()) return;
  events_.pop_front();
  Say("event confirmed");
  listener_.OnChanged(address_);
}

void Terminal::QueueEvent(const EventRecord& record) {
  events_.push_back(record);
  Say("event queued " + DescribeEvent(record));
  listener_.OnChanged(address_);
}

void Terminal::SetSilent(bool silent) {
  silent_ = silent;
  Say(silent ? "silent on" : "silent off");
  listener_.OnChanged(address_);
}

std::string Terminal::StateLine(Clock::time_point now) const {
  std::string line = "T" + std::to_string(address_) + " state display " +
                     QuoteText(shown_.line1, true) + " " + QuoteText(shown_.line2);
  line += displayUntil_ ? " " + Seconds(*displayUntil_ - now) : std::string(" fixed");
  for (int i = 0; i < 2; ++i) {
    line += " relay" + std::to_string(i + 1) + "=";
    switch (relays_[i].state) {
      case RelayState::Off:
        line += "off";
        break;
      case RelayState::On:
        line += "on";
        break;
      case RelayState::Timed:
        line += Seconds(relays_[i].until - now);
        break;
    }
  }
  line += " beeps=" + std::to_string(shortBeeps_) + "/" + std::to_string(longBeeps_);
  line += " releases=" + std::to_string(exitReleases_) + "/" + std::to_string(entryReleases_);
  if (general_) {
    const auto& g = *general_;
    line += " config=" + std::to_string(g[0]) + "/" + std::to_string(g[4]) + "/" +
            std::to_string(g[6]) + "/" + std::to_string(g[14]);
  } else {
    line += " config=none";
  }
  if (inputs_) {
    line += " inputs=";
    for (std::size_t i = 0; i < inputs_->size(); ++i) {
      line += (i ? "/" : "") + std::to_string((*inputs_)[i]);
    }
  } else {
    line += " inputs=none";
  }
  line += " queue=" + std::to_string(events_.size());
  line += silent_ ? " silent=on" : " silent=off";
  return line;
}

}  // namespace kavro::sim
