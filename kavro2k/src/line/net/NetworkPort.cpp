#include "net/NetworkPort.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kavro::k2k {
namespace {

using telnet::ComPort;

struct Setting {
  ComPort command;
  std::vector<std::uint8_t> value;
};

std::vector<Setting> LineSettingsFor(std::uint32_t speed) {
  return {
      {ComPort::SetBaudRate,
       {static_cast<std::uint8_t>(speed >> 24), static_cast<std::uint8_t>(speed >> 16),
        static_cast<std::uint8_t>(speed >> 8), static_cast<std::uint8_t>(speed)}},
      {ComPort::SetDataSize, {8}},
      {ComPort::SetParity, {telnet::kParityNone}},
      {ComPort::SetStopSize, {telnet::kStopSizeOne}},
      {ComPort::SetControl, {telnet::kNoFlowControl}},
  };
}

// A setting and what was asked for, in words: "speed 9600 bit/s", "8 data bits".
std::string Described(ComPort command, const std::vector<std::uint8_t>& value) {
  if (command == ComPort::SetBaudRate && value.size() == 4) {
    const std::uint32_t speed = (std::uint32_t{value[0]} << 24) | (std::uint32_t{value[1]} << 16) |
                                (std::uint32_t{value[2]} << 8) | value[3];
    return "speed " + std::to_string(speed) + " bit/s";
  }
  const std::string first = value.empty() ? "nothing" : std::to_string(value.front());
  switch (command) {
    case ComPort::SetDataSize:
      return first + " data bits";
    case ComPort::SetParity:
      return "parity " + first;
    case ComPort::SetStopSize:
      return "stop bits " + first;
    case ComPort::SetControl:
      return "flow control " + first;
    case ComPort::SetBaudRate:
      break;  // a value of another length than a speed's
  }
  return "speed " + first;
}

// Reads one at a time so that the codec's answers go out before the next wait.
constexpr std::size_t kReceiveChunk = 4096;
// A flush takes what is there now and no more than this, however fast it keeps coming.
constexpr int kMaxFlushReads = 64;

}  // namespace

OpenResult NetworkPort::Start(std::uint32_t speed, Clock::time_point deadline) {
  if (scheme_ == ports::NetworkScheme::Tcp) return OpenResult::Ok;
  starting_ = true;
  const auto failed = [&](std::string why) {
    problem_ = "RFC 2217: " + std::move(why);
    return OpenResult::Failed;
  };
  std::vector<std::uint8_t> out = telnet_.Start();
  if (stream_->Send(out, deadline) != IoResult::Ok) {
    return failed("the server took nothing within the open's bound");
  }

  // Whatever the server keeps sending, the wait ends at the deadline.
  const auto wait = [&](auto done, const char* awaited) {
    const auto late = [&] {
      return std::string("the server did not ") + awaited + " within the open's bound";
    };
    while (!done()) {
      const IoResult got = Fill(deadline);
      if (busy_) {
        problem_ = "the server turned us away: its serial port is in use by another client";
        return OpenResult::Busy;
      }
      if (got != IoResult::Ok || dropped_) {
        return failed(dropped_                ? "the server sent more than its share while opening"
                      : got == IoResult::Gone ? "the server closed the connection"
                                              : late());
      }
      if (telnet_.comPortRefused()) {
        return failed(
            "the server refused the COM-PORT option (its port is not set up for "
            "RFC 2217; a raw TCP port is mapped as tcp://)");
      }
      if (!done() && clock_.Now() >= deadline) return failed(late());
    }
    return OpenResult::Ok;
  };
  if (const OpenResult agreed =
          wait([&] { return telnet_.comPortAgreed(); }, "agree the COM-PORT option");
      agreed != OpenResult::Ok) {
    return agreed;
  }

  // All the settings in one segment, then their answers in any order.
  const std::vector<Setting> settings = LineSettingsFor(speed);
  out.clear();
  for (const Setting& setting : settings) {
    const auto command = telnet::Codec::ComPortCommand(setting.command, setting.value);
    out.insert(out.end(), command.begin(), command.end());
  }
  if (stream_->Send(out, deadline) != IoResult::Ok) return OpenResult::Failed;
  std::vector<bool> answered(settings.size(), false);
  std::string wrong;
  const OpenResult confirmed = wait(
      [&] {
        for (const telnet::ComPortReply& answer : std::exchange(answers_, {})) {
          for (std::size_t i = 0; i < settings.size(); ++i) {
            if (answer.command !=
                static_cast<std::uint8_t>(settings[i].command) + telnet::kServerOffset) {
              continue;
            }
            answered[i] = true;
            // A speed or framing other than the one asked for is a line set up wrongly.
            if (answer.value != settings[i].value && wrong.empty()) {
              wrong = "the server set " + Described(settings[i].command, answer.value) + " where " +
                      Described(settings[i].command, settings[i].value) + " was asked for";
            }
          }
        }
        return !wrong.empty() || std::ranges::all_of(answered, [](bool a) { return a; });
      },
      "confirm the line's settings");
  if (confirmed != OpenResult::Ok) return confirmed;
  starting_ = false;
  answers_.clear();
  return wrong.empty() ? OpenResult::Ok : failed(wrong);
}

IoResult NetworkPort::Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  if (lost()) return IoResult::Gone;
  if (scheme_ == ports::NetworkScheme::Tcp) return stream_->Send(bytes, deadline);
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + 8);
  telnet::Codec::Escape(bytes, out);
  return stream_->Send(out, deadline);
}

IoResult NetworkPort::Drain(Clock::time_point /*deadline*/) {
  return lost() ? IoResult::Gone : IoResult::Ok;
}

IoResult NetworkPort::Read(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                           std::size_t& got) {
  got = 0;
  while (pending_.empty()) {
    if (lost()) return IoResult::Gone;
    const IoResult filled = Fill(deadline);
    if (lost()) return IoResult::Gone;
    if (filled != IoResult::Ok) return filled;
    // What came was no line data (Telnet's own): the wait still ends at its deadline.
    if (pending_.empty() && clock_.Now() >= deadline) return IoResult::Timeout;
  }
  got = std::min(buffer.size(), pending_.size());
  std::copy_n(pending_.begin(), got, buffer.begin());
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(got));
  return IoResult::Ok;
}

IoResult NetworkPort::FlushInput() {
  pending_.clear();
  if (lost()) return IoResult::Gone;
  // What the connection holds now goes too; a connection closed meanwhile is found here,
  // before the request is written.
  for (int i = 0; i < kMaxFlushReads; ++i) {
    const IoResult filled = Fill(clock_.Now());
    pending_.clear();
    if (lost()) return IoResult::Gone;
    if (filled == IoResult::Timeout) break;
    if (filled != IoResult::Ok) return filled;
  }
  return IoResult::Ok;
}

IoResult NetworkPort::Fill(Clock::time_point deadline) {
  std::array<std::uint8_t, kReceiveChunk> buffer{};
  std::size_t got = 0;
  const IoResult received = stream_->Receive(buffer, deadline, got);
  if (received == IoResult::Timeout && scheme_ == ports::NetworkScheme::Rfc2217 &&
      SubnegotiationTooSlow()) {
    // A subnegotiation left open swallows all that follows it, replies too: past its time
    // the connection is given up even while nothing more comes.
    dropped_ = true;
    return IoResult::Gone;
  }
  if (received != IoResult::Ok) return received;
  const std::span<const std::uint8_t> bytes(buffer.data(), got);
  if (scheme_ == ports::NetworkScheme::Tcp) {
    TakeData(bytes);
    return IoResult::Ok;
  }
  std::vector<std::uint8_t> data;
  telnet_.Receive(bytes, data);
  TakeAnswers();
  TakeData(data);
  if (telnet_.subnegotiationTooLong() || SubnegotiationTooSlow()) dropped_ = true;
  if (dropped_) return IoResult::Gone;
  return SendReplies(deadline);
}

void NetworkPort::TakeAnswers() {
  // Only the answers to the line settings are kept, and only while opening: the server's
  // notifications (line and modem state) are passed over.
  for (telnet::ComPortReply& answer : telnet_.TakeComPortReplies()) {
    const bool settingAnswer =
        answer.command > telnet::kServerOffset &&
        answer.command <= telnet::kServerOffset + static_cast<std::uint8_t>(ComPort::SetControl);
    if (!starting_ || !settingAnswer) continue;
    if (answers_.size() == kMaxHeldAnswers) {
      dropped_ = true;
      return;
    }
    answers_.push_back(std::move(answer));
  }
}

bool NetworkPort::SubnegotiationTooSlow() {
  if (!telnet_.inSubnegotiation()) {
    subnegotiationSince_.reset();
    return false;
  }
  const Clock::time_point now = clock_.Now();
  if (!subnegotiationSince_ || subnegotiationSeen_ != telnet_.subnegotiationsBegun()) {
    subnegotiationSince_ = now;
    subnegotiationSeen_ = telnet_.subnegotiationsBegun();
  }
  return now - *subnegotiationSince_ > kMaxSubnegotiationTime;
}

void NetworkPort::TakeData(std::span<const std::uint8_t> data) {
  if (!busyChecked_) {
    // Held back while it reads as the busy text; released as line data once it does not.
    std::size_t at = 0;
    while (at < data.size() && busyMatched_ < kBusyText.size() &&
           data[at] == static_cast<std::uint8_t>(kBusyText[busyMatched_])) {
      ++at;
      ++busyMatched_;
    }
    if (busyMatched_ == kBusyText.size()) {
      busy_ = true;
      busyChecked_ = true;
      return;
    }
    if (at == data.size()) return;
    busyChecked_ = true;
    pending_.insert(pending_.end(), kBusyText.begin(),
                    kBusyText.begin() + static_cast<std::ptrdiff_t>(busyMatched_));
    data = data.subspan(at);
  }
  pending_.insert(pending_.end(), data.begin(), data.end());
  if (pending_.size() > kMaxHeldLineData) dropped_ = true;
}

IoResult NetworkPort::SendReplies(Clock::time_point deadline) {
  const std::vector<std::uint8_t> replies = telnet_.TakeReplies();
  if (replies.empty()) return IoResult::Ok;
  // Within what is left of the call. An answer that cannot go out whole would leave the
  // stream cut inside a command: the connection is dropped instead.
  if (stream_->Send(replies, deadline) != IoResult::Ok) dropped_ = true;
  return dropped_ ? IoResult::Gone : IoResult::Ok;
}

}  // namespace kavro::k2k
