// A serial line behind a serial device server, as a port of the line: the server's
// connection carries the line's bytes, raw or inside Telnet (RFC 2217, which also sets the
// remote port's speed and framing). Nothing above it knows it is not a local port.
//
// - Write sends each request in one piece; Drain has nothing to wait for (the server
//   paces the line itself).
// - The connection lost (closed, reset, timed out) is Gone, as a local device pulled out.
// - ser2net answers a client beyond its limit with a line of text and closes: that text,
//   at the start of a connection, is not line data but Gone (or Busy while opening).
// - Every wait ends by its deadline on the clock the port is given, however many bytes keep
//   coming (Telnet commands, notifications, subnegotiations are no line data).
// - What the server decides the size of is held up to a cap (below, and the codec's
//   subnegotiation cap); past one the connection is dropped: Gone from then on, so that the
//   protocol above lets the port go and opens it again on its next call, as after any lost
//   link. A subnegotiation left unfinished for kMaxSubnegotiationTime is dropped the same
//   way.
#ifndef KAVRO2K_NETWORK_PORT_H
#define KAVRO2K_NETWORK_PORT_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SerialPort.h"
#include "common/portnames/NetworkScheme.h"
#include "net/ByteStream.h"
#include "net/TelnetCodec.h"

namespace kavro::k2k {

// What ser2net sends a client it has no room for, before it closes.
inline constexpr std::string_view kBusyText = "Port already in use\r\n";

// Line data received and not yet read (a read takes it as fast as one receive brings it;
// while opening nothing takes it).
inline constexpr std::size_t kMaxHeldLineData = 8192;
// The server's answers to the line settings, held while opening until they are checked.
inline constexpr std::size_t kMaxHeldAnswers = 16;
// The longest a subnegotiation may stay unfinished.
inline constexpr std::chrono::milliseconds kMaxSubnegotiationTime{1000};

class NetworkPort final : public SerialPort {
 public:
  // Tcp: the line's bytes as they are, the box's own speed applies. Rfc2217: Telnet with
  // COM-PORT-OPTION, the client sets speed and framing. `replyAllowance`: how much later
  // than a local line the network makes a reply.
  NetworkPort(std::unique_ptr<ByteStream> stream, ports::NetworkScheme scheme, LineClock& clock,
              std::chrono::microseconds replyAllowance = {})
      : stream_(std::move(stream)),
        scheme_(scheme),
        clock_(clock),
        replyAllowance_(replyAllowance) {}

  // RFC 2217: agrees COM-PORT-OPTION and sets `speed`, 8 data bits, no parity, 1 stop bit
  // and no flow control, each confirmed by the server by `deadline`. Failed when the server
  // refuses the option, answers a setting with another value or does not answer in time;
  // Busy when it turns the client away. Tcp: nothing to agree, Ok at once.
  OpenResult Start(std::uint32_t speed, Clock::time_point deadline);
  // Why Start did not give Ok, in words.
  const std::string& problem() const { return problem_; }

  IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
  IoResult Drain(Clock::time_point deadline) override;
  IoResult Read(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                std::size_t& got) override;
  IoResult FlushInput() override;
  std::chrono::microseconds replyAllowance() const override { return replyAllowance_; }

 private:
  // One receive from the connection, decoded into line data.
  IoResult Fill(Clock::time_point deadline);
  void TakeData(std::span<const std::uint8_t> data);
  void TakeAnswers();
  // Whether the subnegotiation being received (if any) has run out of time.
  bool SubnegotiationTooSlow();
  IoResult SendReplies(Clock::time_point deadline);
  // The connection dropped for good (turned away, a cap passed): Gone from now on.
  bool lost() const { return busy_ || dropped_; }

  std::unique_ptr<ByteStream> stream_;
  ports::NetworkScheme scheme_;
  LineClock& clock_;
  std::chrono::microseconds replyAllowance_;
  telnet::Codec telnet_;
  std::vector<std::uint8_t> pending_;  // line data received and not yet read
  // While opening: the answers to the line settings sent, until they are checked.
  bool starting_ = false;
  std::vector<telnet::ComPortReply> answers_;
  // When the subnegotiation being received (the codec's count of them) was first seen.
  std::optional<Clock::time_point> subnegotiationSince_;
  std::size_t subnegotiationSeen_ = 0;
  // The start of the connection's data while it may still be the busy text.
  std::size_t busyMatched_ = 0;
  bool busyChecked_ = false;
  bool busy_ = false;
  std::string problem_;
  bool dropped_ = false;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_NETWORK_PORT_H
