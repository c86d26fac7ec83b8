// A serial line behind a serial device server, as a port of the line: the server's
// connection carries the line's bytes, raw or inside Telnet (RFC 2217, which also sets the
// remote port's speed and framing). Nothing above it knows it is not a local port.
//
// - Write sends each request in one piece; Drain has nothing to wait for (the server
//   paces the line itself).
// - The connection lost (closed, reset, timed out) is Gone, as a local device pulled out.
// - ser2net answers a client beyond its limit with a line of text and closes: that text,
//   at the start of a connection, is not line data but Gone (or Busy while opening).
#ifndef KAVRO2K_NETWORK_PORT_H
#define KAVRO2K_NETWORK_PORT_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "SerialPort.h"
#include "common/portnames/NetworkScheme.h"
#include "net/ByteStream.h"
#include "net/TelnetCodec.h"

namespace kavro::k2k {

// What ser2net sends a client it has no room for, before it closes.
inline constexpr std::string_view kBusyText = "Port already in use\r\n";

class NetworkPort final : public SerialPort {
 public:
  // Tcp: the line's bytes as they are, the box's own speed applies. Rfc2217: Telnet with
  // COM-PORT-OPTION, the client sets speed and framing.
  NetworkPort(std::unique_ptr<ByteStream> stream, ports::NetworkScheme scheme)
      : stream_(std::move(stream)), scheme_(scheme) {}

  // RFC 2217: agrees COM-PORT-OPTION and sets `speed`, 8 data bits, no parity, 1 stop bit
  // and no flow control, each confirmed by the server by `deadline`. Failed when the server
  // refuses the option, answers a setting with another value or does not answer in time;
  // Busy when it turns the client away. Tcp: nothing to agree, Ok at once.
  OpenResult Start(std::uint32_t speed, Clock::time_point deadline);

  IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
  IoResult Drain(Clock::time_point deadline) override;
  IoResult Read(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                std::size_t& got) override;
  IoResult FlushInput() override;

 private:
  // One receive from the connection, decoded into line data.
  IoResult Fill(Clock::time_point deadline);
  void TakeData(std::span<const std::uint8_t> data);
  IoResult SendReplies(Clock::time_point deadline);

  std::unique_ptr<ByteStream> stream_;
  ports::NetworkScheme scheme_;
  telnet::Codec telnet_;
  std::vector<std::uint8_t> pending_;  // line data received and not yet read
  std::vector<telnet::ComPortReply> answers_;
  // The start of the connection's data while it may still be the busy text.
  std::size_t busyMatched_ = 0;
  bool busyChecked_ = false;
  bool busy_ = false;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_NETWORK_PORT_H
