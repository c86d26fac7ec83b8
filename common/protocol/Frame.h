// The frame of the Kavro wire protocol, the same shape both ways:
//
//   A5 | address | control | code | length N | data (N bytes) | CRC high | CRC low
//
// The CRC-16/CCITT-FALSE covers address .. last data byte. Requests carry a
// command code, replies a reply kind. kavro2k/PROTOCOL.md is the full
// description; this header is shared by the library and the simulator.
#ifndef KAVRO_PROTOCOL_FRAME_H
#define KAVRO_PROTOCOL_FRAME_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kavro::protocol {

inline constexpr std::uint8_t kStartMarker = 0xA5;
inline constexpr std::size_t kMaxData = 100;
inline constexpr std::size_t kHeaderSize = 5;  // marker, address, control, code, length
inline constexpr std::size_t kCrcSize = 2;
inline constexpr std::size_t kMaxFrame = kHeaderSize + kMaxData + kCrcSize;  // 107
inline constexpr std::size_t kMinFrame = kHeaderSize + kCrcSize;             // 7

inline constexpr std::uint8_t kControlReply = 0x80;     // set in replies (terminal -> host)
inline constexpr std::uint8_t kControlSequence = 0x01;  // the sequence bit
inline constexpr std::uint8_t kControlReset = 0x02;     // requests only
// Every other control bit is 0; a frame with one set is bad.

// A RESET request carries two bytes: a token the host chose, echoed in the
// RESET ACK so that no other answer can pass for it, and the sequence bit of
// the last request whose reply the host took (kNothingTaken when none since
// it last put the address in step).
inline constexpr std::size_t kResetDataSize = 2;
inline constexpr std::uint8_t kNothingTaken = 0xFF;

// The code of a reply frame.
enum class ReplyKind : std::uint8_t {
  Ack = 0x06,       // the command was accepted
  Nak = 0x15,       // refused: unknown command, or data length not the command's
  Event = 0x45,     // data: the event record (protocol/EventRecord.h)
  NoEvent = 0x4E,   // no event pending
  ResetAck = 0x52,  // the RESET was done; data: the RESET's token
};

struct Frame {
  std::uint8_t address = 0;
  std::uint8_t control = 0;
  std::uint8_t code = 0;
  std::uint8_t length = 0;  // 0..kMaxData; bytes of data past it are not part of the frame
  std::array<std::uint8_t, kMaxData> data{};

  constexpr bool isReply() const { return (control & kControlReply) != 0; }
  constexpr bool sequence() const { return (control & kControlSequence) != 0; }
  constexpr bool isReset() const { return (control & kControlReset) != 0; }
  constexpr ReplyKind kind() const { return static_cast<ReplyKind>(code); }
  // The meaningful data; empty when length is out of range.
  std::span<const std::uint8_t> payload() const {
    return std::span<const std::uint8_t>(data).first(length <= kMaxData ? length : 0);
  }
};

// Same address, control, code, length and payload (bytes past length are ignored).
bool operator==(const Frame& a, const Frame& b);

// A request to `address` with `command` and `data` (at most kMaxData bytes are taken).
Frame MakeRequest(std::uint8_t address, std::uint8_t command, std::span<const std::uint8_t> data,
                  bool sequence);
// The RESET request: control bit 1, sequence 0, code 0, data `token` and
// `taken` (the sequence bit of the last reply the host took, or kNothingTaken).
Frame MakeReset(std::uint8_t address, std::uint8_t token, std::uint8_t taken = kNothingTaken);
// The reply to `request` from terminal `address`: echoes the request's sequence bit.
Frame MakeReply(const Frame& request, ReplyKind kind, std::span<const std::uint8_t> data = {});

// CRC-16/CCITT-FALSE: poly 0x1021, init 0xFFFF, not reflected, xorout 0.
std::uint16_t Crc16(std::span<const std::uint8_t> bytes);

// Writes the frame into `out`; returns its size (kMinFrame + length), or 0 when
// the frame cannot be sent (length above kMaxData, or control bits that are not
// allowed). Nothing past the returned size is written.
std::size_t EncodeFrame(const Frame& frame, std::span<std::uint8_t, kMaxFrame> out);

// Whether the control byte has only the bits a frame may carry: the reply bit
// and the sequence bit, plus RESET in a request.
bool ControlIsValid(std::uint8_t control);

// Byte-at-a-time streaming decoder. Bytes before a start marker are skipped.
// A frame is bad when its control byte has a bit that is not allowed, its
// length is above kMaxData or its CRC does not match; the decoder then looks
// for the next start marker. A frame cut short is never reported: it stays
// "in frame" until more bytes come, so the reader's timeout decides.
class FrameDecoder {
 public:
  enum class Result { NeedMore, Complete, Bad };

  // On Complete, frame() holds the frame until the next Push or Reset.
  Result Push(std::uint8_t byte);
  const Frame& frame() const { return frame_; }
  // True while part of a frame (its start marker at least) has been taken in.
  bool inFrame() const { return state_ != State::Hunt; }
  void Reset();

 private:
  enum class State { Hunt, Address, Control, Code, Length, Data, CrcHigh, CrcLow };

  State state_ = State::Hunt;
  Frame frame_;
  std::size_t filled_ = 0;
  std::uint16_t crc_ = 0;
  std::uint8_t crcHigh_ = 0;
};

}  // namespace kavro::protocol

#endif  // KAVRO_PROTOCOL_FRAME_H
