// The client's side of a Telnet connection carrying a serial line (RFC 854, RFC 2217):
// bytes from the server in, line data and the server's COM-PORT-OPTION answers out, and
// the bytes to send back. Pure: no socket, no clock, so it is fed a stream split anywhere.
//
// - Data: IAC (0xFF) is doubled on the way out and undoubled on the way in.
// - Options: the client asks for COM-PORT-OPTION (44) and BINARY (0) from its side and
//   BINARY and SUPPRESS-GO-AHEAD (3) from the server's. Every other option the server offers
//   or asks for is refused once; a repeat of a refused offer is not answered again, so two
//   ends that disagree never loop.
// - A command or a subnegotiation may be split across reads and may stand anywhere, in the
//   middle of a reply frame too. A subnegotiation longer than any this client reads
//   (kMaxSubnegotiation) is dropped whole and marks the stream as one to drop: a server
//   that sends one is not to be trusted with the line.
#ifndef KAVRO2K_TELNET_CODEC_H
#define KAVRO2K_TELNET_CODEC_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kavro::k2k::telnet {

inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;

inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPortOption = 44;

// RFC 2217's client-to-server commands; the server answers each with its code + 100.
enum class ComPort : std::uint8_t {
  SetBaudRate = 1,
  SetDataSize = 2,
  SetParity = 3,
  SetStopSize = 4,
  SetControl = 5,
};
inline constexpr std::uint8_t kServerOffset = 100;
inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kStopSizeOne = 1;
inline constexpr std::uint8_t kNoFlowControl = 1;

// A COM-PORT-OPTION subnegotiation from the server: its command code (a client's code
// + 100 for an answer, or a notification) and value.
struct ComPortReply {
  std::uint8_t command = 0;
  std::vector<std::uint8_t> value;
};

// The longest subnegotiation value kept; the server's answers are 1 or 4 bytes.
inline constexpr std::size_t kMaxSubnegotiation = 64;

class Codec {
 public:
  // What the client sends first: its option requests.
  std::vector<std::uint8_t> Start();

  // Takes bytes from the server: line data is appended to `data`, answers to option
  // requests go to Replies(), COM-PORT-OPTION subnegotiations to ComPortReplies().
  void Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& data);
  // The bytes to send back for what was received; taken once.
  std::vector<std::uint8_t> TakeReplies();
  std::vector<ComPortReply> TakeComPortReplies();

  // The server has agreed to COM-PORT-OPTION (DO 44) / refused it (DONT 44).
  bool comPortAgreed() const { return us_[kComPortOption] == Side::Yes; }
  bool comPortRefused() const { return comPortRefused_; }
  // A subnegotiation longer than kMaxSubnegotiation came.
  bool subnegotiationTooLong() const { return subnegotiationTooLong_; }
  // How many subnegotiations have begun so far.
  std::size_t subnegotiationsBegun() const { return subnegotiationsBegun_; }
  // The last byte received was inside a subnegotiation.
  bool inSubnegotiation() const {
    return state_ == State::SbOption || state_ == State::Sb || state_ == State::SbIac;
  }

  // `bytes` as Telnet data (IAC doubled), appended to `out`.
  static void Escape(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
  // A COM-PORT-OPTION subnegotiation with `value` (IAC in it doubled).
  static std::vector<std::uint8_t> ComPortCommand(ComPort command,
                                                  std::span<const std::uint8_t> value);

 private:
  enum class State : std::uint8_t { Data, Iac, Verb, SbOption, Sb, SbIac };
  // One side of an option (RFC 1143, without queueing): off, asked for and not yet
  // answered, on.
  enum class Side : std::uint8_t { No, Asked, Yes };

  void Command(std::uint8_t verb, std::uint8_t option);
  // A byte of a subnegotiation's value, up to the cap.
  void Keep(std::uint8_t byte);
  void EndSubnegotiation();
  void Send(std::uint8_t verb, std::uint8_t option);

  State state_ = State::Data;
  std::uint8_t verb_ = 0;
  std::uint8_t sbOption_ = 0;
  bool sbTooLong_ = false;
  std::vector<std::uint8_t> sb_;
  std::array<Side, 256> us_{};   // options on the client's side
  std::array<Side, 256> him_{};  // options on the server's side
  std::array<bool, 256> refusedUs_{};
  std::array<bool, 256> refusedHim_{};
  bool comPortRefused_ = false;
  bool subnegotiationTooLong_ = false;
  std::size_t subnegotiationsBegun_ = 0;
  std::vector<std::uint8_t> replies_;
  std::vector<ComPortReply> comPort_;
};

}  // namespace kavro::k2k::telnet

#endif  // KAVRO2K_TELNET_CODEC_H
