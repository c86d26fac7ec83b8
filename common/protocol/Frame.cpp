/*
 * Builds frames, turns them into bytes and takes them apart again one byte at a time. On the wire
 * a frame is the start marker, address, control, code, length, data and a CRC, high byte first.
 * EncodeFrame and FrameDecoder share CrcUpdate and ControlIsValid, so the two sides must change
 * together. The decoder keeps its place between calls to Push, which lets input arrive in pieces
 * of whatever size.
 */
#include "common/protocol/Frame.h"

#include <algorithm>

namespace kavro::protocol {
namespace {

constexpr std::uint16_t kCrcInit = 0xFFFF;

// Works from the top bit down: each bit shifted out as 1 XORs 0x1021 into the rest. Feeding bytes
// singly gives the same result as Crc16 over the whole span, which the decoder relies on.
constexpr std::uint16_t CrcUpdate(std::uint16_t crc, std::uint8_t byte) {
  crc ^= static_cast<std::uint16_t>(byte) << 8;
  for (int bit = 0; bit < 8; ++bit) {
    crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021)
                         : static_cast<std::uint16_t>(crc << 1);
  }
  return crc;
}

}  // namespace

bool operator==(const Frame& a, const Frame& b) {
  if (a.address != b.address || a.control != b.control || a.code != b.code ||
      a.length != b.length) {
    return false;
  }
  const auto pa = a.payload();
  const auto pb = b.payload();
  return std::equal(pa.begin(), pa.end(), pb.begin(), pb.end());
}

Frame MakeRequest(std::uint8_t address, std::uint8_t command, std::span<const std::uint8_t> data,
                  bool sequence) {
  Frame frame;
  frame.address = address;
  frame.control = sequence ? kControlSequence : 0;
  frame.code = command;
  // Longer data is cut to kMaxData, the most that EncodeFrame accepts.
  frame.length = static_cast<std::uint8_t>(std::min(data.size(), kMaxData));
  std::copy_n(data.begin(), frame.length, frame.data.begin());
  return frame;
}

Frame MakeReset(std::uint8_t address, std::uint8_t token, std::uint8_t taken) {
  const std::array<std::uint8_t, kResetDataSize> data{token, taken};
  Frame frame = MakeRequest(address, 0, data, false);
  frame.control = kControlReset;
  return frame;
}

// Echoes the request's address and sequence bit. Its RESET bit is not carried over, since
// ControlIsValid refuses a reply with RESET.
Frame MakeReply(const Frame& request, ReplyKind kind, std::span<const std::uint8_t> data) {
  Frame frame =
      MakeRequest(request.address, static_cast<std::uint8_t>(kind), data, request.sequence());
  frame.control |= kControlReply;
  return frame;
}

std::uint16_t Crc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = kCrcInit;
  for (std::uint8_t byte : bytes) crc = CrcUpdate(crc, byte);
  return crc;
}

bool ControlIsValid(std::uint8_t control) {
  constexpr std::uint8_t kKnown = kControlReply | kControlSequence | kControlReset;
  if ((control & ~kKnown) != 0) return false;
  // RESET travels only in requests.
  return !((control & kControlReply) && (control & kControlReset));
}

// Returns the number of bytes put in `out`, or 0 with nothing written when the length or control
// byte is not valid.
std::size_t EncodeFrame(const Frame& frame, std::span<std::uint8_t, kMaxFrame> out) {
  if (frame.length > kMaxData || !ControlIsValid(frame.control)) return 0;
  std::size_t n = 0;
  out[n++] = kStartMarker;
  out[n++] = frame.address;
  out[n++] = frame.control;
  out[n++] = frame.code;
  out[n++] = frame.length;
  n = static_cast<std::size_t>(
      std::copy_n(frame.data.begin(), frame.length, out.begin() + static_cast<std::ptrdiff_t>(n)) -
      out.begin());
  // The CRC leaves out the start marker. With 3 data bytes n is 8 here, so it covers 7 bytes and
  // the whole frame takes 10.
  const std::uint16_t crc = Crc16(std::span<const std::uint8_t>(out).subspan(1, n - 1));
  out[n++] = static_cast<std::uint8_t>(crc >> 8);
  out[n++] = static_cast<std::uint8_t>(crc & 0xFF);
  return n;
}

void FrameDecoder::Reset() {
  state_ = State::Hunt;
  frame_ = Frame{};
  filled_ = 0;
  crc_ = kCrcInit;
  crcHigh_ = 0;
}

// Bytes before a start marker are skipped without a Bad. Inside a frame the marker's value has no
// special meaning and is taken as an ordinary field or data byte.
FrameDecoder::Result FrameDecoder::Push(std::uint8_t byte) {
  switch (state_) {
    case State::Hunt:
      if (byte == kStartMarker) {
        Reset();
        state_ = State::Address;
      }
      return Result::NeedMore;
    case State::Address:
      frame_.address = byte;
      crc_ = CrcUpdate(crc_, byte);
      state_ = State::Control;
      return Result::NeedMore;
    case State::Control:
      if (!ControlIsValid(byte)) {
        // The refused byte is used up: the hunt for a marker goes on with the next one.
        Reset();
        return Result::Bad;
      }
      frame_.control = byte;
      crc_ = CrcUpdate(crc_, byte);
      state_ = State::Code;
      return Result::NeedMore;
    case State::Code:
      frame_.code = byte;
      crc_ = CrcUpdate(crc_, byte);
      state_ = State::Length;
      return Result::NeedMore;
    case State::Length:
      // Checked before any data is stored, as `length` is what ends the Data state.
      if (byte > kMaxData) {
        Reset();
        return Result::Bad;
      }
      frame_.length = byte;
      crc_ = CrcUpdate(crc_, byte);
      filled_ = 0;
      // Without data the Data state must be skipped, or it would store the first CRC byte as data.
      state_ = byte == 0 ? State::CrcHigh : State::Data;
      return Result::NeedMore;
    case State::Data:
      frame_.data[filled_++] = byte;
      crc_ = CrcUpdate(crc_, byte);
      if (filled_ == frame_.length) state_ = State::CrcHigh;
      return Result::NeedMore;
    case State::CrcHigh:
      crcHigh_ = byte;
      state_ = State::CrcLow;
      return Result::NeedMore;
    case State::CrcLow: {
      const std::uint16_t received = static_cast<std::uint16_t>((crcHigh_ << 8) | byte);
      state_ = State::Hunt;
      if (received != crc_) {
        frame_ = Frame{};
        return Result::Bad;
      }
      // The frame stays in `frame_` until the next start marker or Reset clears it.
      return Result::Complete;
    }
  }
  return Result::NeedMore;
}

}  // namespace kavro::protocol
