#include "ports/LineAsk.h"

#include <array>
#include <optional>
#include <vector>

#include "LineExchange.h"
#include "common/osdp/Codes.h"
#include "common/osdp/Packet.h"
#include "common/osdp/Scanner.h"
#include "common/protocol/Frame.h"
#include "common/protocol/FrameScanner.h"
#include "common/protocol/Timing.h"

namespace kavro::ports {
namespace {

using k2k::Clock;
using std::chrono::microseconds;

// osdp_PDID: vendor code (3 bytes), model, version, serial number (4, low byte first),
// firmware major, minor, build.
constexpr std::size_t kPdidSize = 12;
constexpr std::size_t kLongestOsdpReply = osdp::kMinPacket + 1 + kPdidSize;

microseconds Quiet(std::uint32_t speed, const AskSettings& settings) {
  return std::max(protocol::FrameGap(speed), settings.quietTime);
}

// The reply time allowed once the request is on the line, before a network's allowance
// (which the port adds itself).
microseconds ReplyWait(std::size_t longestReply, std::uint32_t speed, const AskSettings& settings) {
  return protocol::kAdapterLatency + settings.replyWindow +
         protocol::WireTime(longestReply, speed) + protocol::kAdapterLatency;
}

std::size_t LongestReply(bool osdp) {
  return osdp ? kLongestOsdpReply : protocol::kMinFrame + 1;
}

std::vector<std::uint8_t> Request(bool osdp, std::uint8_t address, std::uint8_t token) {
  if (osdp) {
    osdp::Packet id;
    id.address = address;
    id.code = osdp::command::kId;
    id.data = {0x00};  // the standard identification report
    return osdp::EncodePacket(id);
  }
  std::array<std::uint8_t, protocol::kMaxFrame> wire{};
  const std::size_t size =
      protocol::EncodeFrame(protocol::MakeReset(address, token, protocol::kNothingTaken), wire);
  return {wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(size)};
}

std::string Hex(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  return {kDigits[byte >> 4], kDigits[byte & 15]};
}

std::string ReaderIdentity(const std::vector<std::uint8_t>& d) {
  if (d.size() < kPdidSize) return "identity report cut short";
  const std::uint32_t serial =
      d[5] | (d[6] << 8) | (d[7] << 16) | (static_cast<unsigned>(d[8]) << 24);
  return "vendor " + Hex(d[0]) + Hex(d[1]) + Hex(d[2]) + " model " + std::to_string(d[3]) +
         " version " + std::to_string(d[4]) + " serial " + std::to_string(serial) + " firmware " +
         std::to_string(d[9]) + "." + std::to_string(d[10]) + "." + std::to_string(d[11]);
}

}  // namespace

microseconds AskLimit(bool osdp, std::uint32_t speed, const AskSettings& settings) {
  const std::size_t request = osdp ? osdp::kMinPacket + 1 : protocol::kMinFrame + 2;
  return Quiet(speed, settings) + protocol::WireTime(request, speed) + k2k::kSendAllowance +
         ReplyWait(LongestReply(osdp), speed, settings) + settings.networkAllowance;
}

namespace {

// The answer awaited: a RESET ACK echoing the token, or an osdp_PDID (or NAK, which still
// says a reader is there), from the address asked.
class AskScanner final : public k2k::ReplyScanner {
 public:
  AskScanner(bool osdp, std::uint8_t address, std::uint8_t token, std::uint32_t speed,
             AskAnswer& answer)
      : osdp_(osdp), address_(address), token_(token), speed_(speed), answer_(answer) {}

  bool Take(std::span<const std::uint8_t> bytes) override {
    heard_ = true;
    if (osdp_) {
      return packets_.Push(bytes, [this](std::span<const std::uint8_t> p) { return Found(p); });
    }
    for (const std::uint8_t byte : bytes) {
      if (frames_.Push(byte, [this](const protocol::Frame& f) { return Found(f); })) return true;
    }
    return false;
  }
  std::optional<microseconds> gap() const override {
    if (osdp_ || !frames_.inFrame()) return std::nullopt;
    return protocol::FrameGap(speed_);
  }
  bool GiveUpUnfinished() override {
    return !osdp_ && frames_.Abandon([this](const protocol::Frame& f) { return Found(f); });
  }
  bool heard() const override { return heard_; }

 private:
  bool Found(const protocol::Frame& frame) const {
    return frame.isReply() && frame.address == address_ &&
           frame.kind() == protocol::ReplyKind::ResetAck && frame.length == 1 &&
           frame.data[0] == token_;
  }
  bool Found(std::span<const std::uint8_t> bytes) {
    const std::optional<osdp::Packet> packet = osdp::ParsePacket(bytes);
    if (!packet || !packet->reply || packet->address != address_) return false;
    if (packet->code == osdp::reply::kPdid) answer_.identity = ReaderIdentity(packet->data);
    if (packet->code == osdp::reply::kNak) answer_.identity = "answered osdp_NAK";
    return packet->code == osdp::reply::kPdid || packet->code == osdp::reply::kNak;
  }

  bool osdp_;
  std::uint8_t address_, token_;
  std::uint32_t speed_;
  AskAnswer& answer_;
  protocol::FrameScanner frames_;
  osdp::Scanner packets_;
  bool heard_ = false;
};

// When the request went out, for the round trip.
class SentAt final : public k2k::LineObserver {
 public:
  void Sent(std::span<const std::uint8_t>, Clock::time_point at) override { at_ = at; }
  Clock::time_point at() const { return at_; }

 private:
  Clock::time_point at_{};
};

}  // namespace

AskAnswer Ask(k2k::SerialPort& port, bool osdp, std::uint8_t address, std::uint32_t speed,
              const AskSettings& settings) {
  static std::uint8_t token = static_cast<std::uint8_t>(Clock::now().time_since_epoch().count());
  ++token;
  k2k::LineClock& clock = k2k::SystemClock();
  SentAt sent;
  // Through the library's own exchange: the line left quiet first, stale input dropped, the
  // request written and drained, the reply read by the same rules and bounds as a call's.
  k2k::LineExchange exchange(clock, sent);
  exchange.Opened();
  AskAnswer answer;
  AskScanner scanner(osdp, address, token, speed, answer);
  const k2k::ExchangeTimes times{Quiet(speed, settings),
                                 ReplyWait(LongestReply(osdp), speed, settings)};
  const Clock::time_point deadline = clock.Now() + AskLimit(osdp, speed, settings);
  if (exchange.Run(port, speed, Request(osdp, address, token), times, scanner, deadline) !=
      k2k::Exchanged::Reply) {
    return {};
  }
  answer.answered = true;
  answer.roundTrip = std::chrono::duration_cast<microseconds>(clock.Now() - sent.at());
  return answer;
}

}  // namespace kavro::ports
