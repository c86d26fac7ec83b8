// A connected socket as a ByteStream: every wait ends by the caller's deadline, a time of
// the clock the stream was given.
#ifndef KAVRO2K_TCP_STREAM_H
#define KAVRO2K_TCP_STREAM_H

#include "SerialPort.h"
#include "net/ByteStream.h"
#include "net/SocketCalls.h"

namespace kavro::k2k {

// Milliseconds from `clock`'s now to `deadline` for a poll, rounded up; 0 once it has passed.
int PollMs(LineClock& clock, Clock::time_point deadline);

class TcpStream final : public ByteStream {
 public:
  TcpStream(sockets::Handle handle, LineClock& clock) : handle_(handle), clock_(clock) {}
  ~TcpStream() override;
  TcpStream(const TcpStream&) = delete;
  TcpStream& operator=(const TcpStream&) = delete;

  IoResult Send(std::span<const std::uint8_t> bytes, Clock::time_point deadline) override;
  IoResult Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                   std::size_t& got) override;

 private:
  // Ok once the socket is ready to write (or read), or in error (the next call finds out).
  IoResult Wait(bool write, Clock::time_point deadline);

  sockets::Handle handle_;
  LineClock& clock_;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_TCP_STREAM_H
