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

// Reads one at a time so that the codec's answers go out before the next wait.
constexpr std::size_t kReceiveChunk = 4096;
// A flush takes what is there now and no more than this, however fast it keeps coming.
constexpr int kMaxFlushReads = 64;

}  // namespace

OpenResult NetworkPort::Start(std::uint32_t speed, Clock::time_point deadline) {
  if (scheme_ == ports::NetworkScheme::Tcp) return OpenResult::Ok;
  std::vector<std::uint8_t> out = telnet_.Start();
  if (stream_->Send(out, deadline) != IoResult::Ok) return OpenResult::Failed;

  const auto wait = [&](auto done) {
    while (!done()) {
      const IoResult got = Fill(deadline);
      if (busy_) return OpenResult::Busy;
      if (got != IoResult::Ok) return OpenResult::Failed;
      if (telnet_.comPortRefused()) return OpenResult::Failed;
    }
    return OpenResult::Ok;
  };
  if (const OpenResult agreed = wait([&] { return telnet_.comPortAgreed(); });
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
  bool wrong = false;
  const OpenResult confirmed = wait([&] {
    for (const telnet::ComPortReply& answer : std::exchange(answers_, {})) {
      for (std::size_t i = 0; i < settings.size(); ++i) {
        if (answer.command !=
            static_cast<std::uint8_t>(settings[i].command) + telnet::kServerOffset) {
          continue;
        }
        answered[i] = true;
        // A speed or framing other than the one asked for is a line set up wrongly.
        if (answer.value != settings[i].value) wrong = true;
      }
    }
    return wrong || std::ranges::all_of(answered, [](bool a) { return a; });
  });
  if (confirmed != OpenResult::Ok) return confirmed;
  return wrong ? OpenResult::Failed : OpenResult::Ok;
}

IoResult NetworkPort::Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  if (busy_) return IoResult::Gone;
  if (scheme_ == ports::NetworkScheme::Tcp) return stream_->Send(bytes, deadline);
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size() + 8);
  telnet::Codec::Escape(bytes, out);
  return stream_->Send(out, deadline);
}

IoResult NetworkPort::Drain(Clock::time_point /*deadline*/) {
  return busy_ ? IoResult::Gone : IoResult::Ok;
}

IoResult NetworkPort::Read(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                           std::size_t& got) {
  got = 0;
  while (pending_.empty()) {
    const IoResult filled = Fill(deadline);
    if (busy_) return IoResult::Gone;
    if (filled != IoResult::Ok) return filled;
  }
  got = std::min(buffer.size(), pending_.size());
  std::copy_n(pending_.begin(), got, buffer.begin());
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(got));
  return IoResult::Ok;
}

IoResult NetworkPort::FlushInput() {
  pending_.clear();
  // What the connection holds now goes too; a connection closed meanwhile is found here,
  // before the request is written.
  for (int i = 0; i < kMaxFlushReads; ++i) {
    const IoResult filled = Fill(Clock::now());
    if (busy_) return IoResult::Gone;
    if (filled == IoResult::Timeout) break;
    if (filled != IoResult::Ok) return filled;
  }
  pending_.clear();
  return IoResult::Ok;
}

IoResult NetworkPort::Fill(Clock::time_point deadline) {
  std::array<std::uint8_t, kReceiveChunk> buffer{};
  std::size_t got = 0;
  const IoResult received = stream_->Receive(buffer, deadline, got);
  if (received != IoResult::Ok) return received;
  const std::span<const std::uint8_t> bytes(buffer.data(), got);
  if (scheme_ == ports::NetworkScheme::Tcp) {
    TakeData(bytes);
    return IoResult::Ok;
  }
  std::vector<std::uint8_t> data;
  telnet_.Receive(bytes, data);
  for (telnet::ComPortReply& answer : telnet_.TakeComPortReplies()) {
    answers_.push_back(std::move(answer));
  }
  TakeData(data);
  return SendReplies(deadline);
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
}

IoResult NetworkPort::SendReplies(Clock::time_point deadline) {
  const std::vector<std::uint8_t> replies = telnet_.TakeReplies();
  if (replies.empty()) return IoResult::Ok;
  // An answer to the server's option request is not worth failing a read over its deadline.
  const auto least = Clock::now() + std::chrono::milliseconds(100);
  return stream_->Send(replies, std::max(deadline, least)) == IoResult::Gone ? IoResult::Gone
                                                                             : IoResult::Ok;
}

}  // namespace kavro::k2k
