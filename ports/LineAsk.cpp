/*
 * Puts one question to one address and waits for the reply that fits it. Ask keeps the line quiet,
 * drops old input, writes and drains the request, then feeds what it reads to a scanner until a
 * reply matches or the deadline passes. AskLimit adds up the same waits without touching a port,
 * so a change to the timing of one must be made in the other. The Kavro token is kept from one
 * call to the next.
 */
#include "ports/LineAsk.h"

#include <array>
#include <optional>
#include <thread>
#include <vector>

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

// What a request may take to leave beyond its wire time (as the library allows).
constexpr microseconds kSendAllowance{50'000};
// osdp_PDID: vendor code (3 bytes), model, version, serial number (4, low byte first),
// firmware major, minor, build.
constexpr std::size_t kPdidSize = 12;
constexpr std::size_t kLongestOsdpReply = osdp::kMinPacket + 1 + kPdidSize;

microseconds Quiet(std::uint32_t speed, const AskSettings& settings) {
  // The setting can lengthen the quiet but not cut it below the protocol's frame gap at this
  // speed.
  return std::max(protocol::FrameGap(speed), settings.quietTime);
}

// The reply time allowed once the request is on the line.
microseconds ReplyLimit(std::size_t longestReply, std::uint32_t speed,
                        const AskSettings& settings) {
  // The adapter's latency counts twice, before the reply window and after the reply's wire time.
  return protocol::kAdapterLatency + settings.replyWindow +
         protocol::WireTime(longestReply, speed) + protocol::kAdapterLatency +
         settings.networkAllowance;
}

// The token goes only into the Kavro request; an OSDP request is the same each time for a given
// address.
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
  // Only the bytes EncodeFrame filled are sent, not the whole buffer.
  return {wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(size)};
}

std::string Hex(std::uint8_t byte) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  // High half first: 0x4B gives digits 4 and 11, "4B".
  return {kDigits[byte >> 4], kDigits[byte & 15]};
}

std::string Identity(const std::vector<std::uint8_t>& d) {
  // Must come before the indexing below, which reaches d[11]. A short report still counts as an
  // answer.
  if (d.size() < kPdidSize) return "identity report cut short";
  // Bytes 01 02 00 00 give 1 + 2 * 256 = 513. The top byte is made unsigned first, since 0x80 or
  // more shifted by 24 would not fit a signed int.
  const std::uint32_t serial =
      d[5] | (d[6] << 8) | (d[7] << 16) | (static_cast<unsigned>(d[8]) << 24);
  return "vendor " + Hex(d[0]) + Hex(d[1]) + Hex(d[2]) + " model " + std::to_string(d[3]) +
         " version " + std::to_string(d[4]) + " serial " + std::to_string(serial) + " firmware " +
         std::to_string(d[9]) + "." + std::to_string(d[10]) + "." + std::to_string(d[11]);
}

}  // namespace

microseconds AskLimit(bool osdp, std::uint32_t speed, const AskSettings& settings) {
  const std::size_t request = osdp ? osdp::kMinPacket + 1 : protocol::kMinFrame + 2;
  // The one byte beyond the smallest Kavro frame is the token, the single data byte onFrame asks
  // for.
  const std::size_t reply = osdp ? kLongestOsdpReply : protocol::kMinFrame + 1;
  return Quiet(speed, settings) + protocol::WireTime(request, speed) + kSendAllowance +
         ReplyLimit(reply, speed, settings);
}

AskAnswer Ask(k2k::SerialPort& port, bool osdp, std::uint8_t address, std::uint32_t speed,
              const AskSettings& settings) {
  // Seeded from the clock on the first call only, then one higher for each ask, going from 255 to
  // 0. A late RESET ACK to the ask before carries the old token and is not taken for this one's.
  static std::uint8_t token = static_cast<std::uint8_t>(Clock::now().time_since_epoch().count());
  ++token;
  // The line left quiet, so that a terminal's driver has let go of it, then stale input
  // dropped before we ask.
  std::this_thread::sleep_for(Quiet(speed, settings));
  // A failed flush, write, drain or read gives the same empty answer as silence, so the caller
  // cannot tell them apart.
  if (port.FlushInput() != k2k::IoResult::Ok) return {};
  const std::vector<std::uint8_t> request = Request(osdp, address, token);
  const Clock::time_point started = Clock::now();
  const Clock::time_point sendDeadline =
      started + protocol::WireTime(request.size(), speed) + kSendAllowance;
  if (port.Write(request, sendDeadline) != k2k::IoResult::Ok ||
      port.Drain(sendDeadline) != k2k::IoResult::Ok) {
    return {};
  }
  // On the line once drained, but never before its own wire time has passed: a
  // pseudo-terminal's drain returns at once.
  const Clock::time_point drained = Clock::now();
  const Clock::time_point onLine =
      std::max(drained, started + protocol::WireTime(request.size(), speed));
  // One deadline for the whole reply, counted from onLine. Bytes that match nothing do not extend
  // it.
  const Clock::time_point deadline =
      onLine + ReplyLimit(osdp ? kLongestOsdpReply : protocol::kMinFrame + 1, speed, settings);

  AskAnswer answer;
  // Both scanners live outside the read loop because a reply may arrive in pieces over several
  // reads.
  protocol::FrameScanner frames;
  osdp::Scanner packets;
  const auto onFrame = [&](const protocol::Frame& frame) {
    // The length is tested before data[0] is looked at.
    return frame.isReply() && frame.address == address &&
           frame.kind() == protocol::ReplyKind::ResetAck && frame.length == 1 &&
           frame.data[0] == token;
  };
  const auto onPacket = [&](std::span<const std::uint8_t> bytes) {
    const std::optional<osdp::Packet> packet = osdp::ParsePacket(bytes);
    // Another reader's packet, or one that is not a reply, is passed over and the wait goes on.
    if (!packet || !packet->reply || packet->address != address) return false;
    if (packet->code == osdp::reply::kPdid) answer.identity = Identity(packet->data);
    // A NAK still says a reader is there.
    if (packet->code == osdp::reply::kNak) answer.identity = "answered osdp_NAK";
    return packet->code == osdp::reply::kPdid || packet->code == osdp::reply::kNak;
  };
  std::array<std::uint8_t, 256> chunk{};
  for (;;) {
    std::size_t got = 0;
    const k2k::IoResult read = port.Read(chunk, deadline, got);
    if (read != k2k::IoResult::Ok) {
      // At the deadline the Kavro scanner gives up the frame it was waiting to complete, and
      // onFrame may still find the ACK in the bytes it held. OSDP has no such last look.
      if (read == k2k::IoResult::Timeout && !osdp && frames.Abandon(onFrame)) break;
      return {};
    }
    bool done = false;
    if (osdp) {
      done = packets.Push(std::span(chunk).first(got), onPacket);
    } else {
      for (std::size_t i = 0; i < got && !done; ++i) done = frames.Push(chunk[i], onFrame);
    }
    if (done) break;
  }
  answer.answered = true;
  // Counted from the end of the drain, not from `started` or `onLine`. Where the drain returns at
  // once, the request's wire time is therefore not taken off.
  answer.roundTrip = std::chrono::duration_cast<microseconds>(Clock::now() - drained);
  return answer;
}

}  // namespace kavro::ports
