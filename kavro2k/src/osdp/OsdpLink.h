// The OSDP line as the control panel speaks on it: one command to one reader through the
// line's exchange (LineExchange), with OSDP's rules for a reply (the reader's address, the
// command's sequence number, the check character, the secure channel's MAC), sent once
// more when unanswered, again after a pause on osdp_BUSY, and again with the checksum for a
// reader that asks for it. What the command is and what the reply means are the reader
// session's and the panel's.
#ifndef KAVRO2K_OSDP_LINK_H
#define KAVRO2K_OSDP_LINK_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "LineExchange.h"
#include "LineObserver.h"
#include "PanelReader.h"
#include "ReopeningPort.h"
#include "SerialPort.h"
#include "common/osdp/Packet.h"

namespace kavro::k2k {

// The most a call waits on the line, beyond a reconnection's kOpenLimit: this many of the
// longest exchanges (a command and its reply of 128 bytes each, the send allowance, the
// 200 ms reply delay and the port's allowance). A call brings a lost reader back, repeats an
// unanswered command, refreshes the standard message and polls well within it; a reader
// that keeps the line busy gets no more.
inline constexpr int kCallExchanges = 16;
std::chrono::microseconds OsdpCallLimit(std::uint32_t speed, std::chrono::microseconds allowance);

class OsdpLink {
 public:
  OsdpLink(ReopeningPort& line, LineClock& clock, OsdpCounters& counters,
           LineObserver& observer = NoLineObserver())
      : line_(line), exchange_(clock, observer), clock_(clock), counters_(counters) {}

  // The port was opened.
  void Opened() { exchange_.Opened(); }

  // Sends one command to reader `r` at `address` with its next sequence number (sequence 0
  // while not in step), sealed in its secure channel when one is up, by `deadline`.
  Exchanged Transact(std::uint8_t address, PanelReader& r, std::uint8_t code,
                     std::span<const std::uint8_t> data, osdp::Packet& reply,
                     Clock::time_point deadline,
                     std::optional<osdp::SecurityBlock> handshake = std::nullopt);

 private:
  Exchanged Exchange(std::uint8_t address, PanelReader& r, std::span<const std::uint8_t> wire,
                     std::uint8_t sequence, osdp::Packet& reply, Clock::time_point deadline);

  ReopeningPort& line_;
  LineExchange exchange_;
  LineClock& clock_;
  OsdpCounters& counters_;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_OSDP_LINK_H
