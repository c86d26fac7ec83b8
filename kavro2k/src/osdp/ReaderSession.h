// A reader's session with the control panel: its states and the only moves between them,
// the way a lost reader is brought back (osdp_ID, osdp_CAP, the secure channel's
// handshake), and a command to an online reader, brought back and asked again once when it
// answers that it lost step. OsdpPanel.h lists the states and their moves.
#ifndef KAVRO2K_OSDP_READER_SESSION_H
#define KAVRO2K_OSDP_READER_SESSION_H

#include <cstdint>
#include <span>

#include "OsdpLink.h"
#include "PanelReader.h"
#include "common/osdp/Packet.h"

namespace kavro::k2k {

class ReaderSession {
 public:
  ReaderSession(OsdpLink& link, const OsdpSettings& settings, OsdpCounters& counters)
      : link_(link), settings_(settings), counters_(counters) {}

  // The one place a reader's state changes, with what entering each state does.
  void MoveTo(PanelReader& r, ReaderState next);
  // A command to the reader at `address` (brought online first if need be), by `deadline`.
  // On Gone the device has gone; the caller lets the line and every reader go.
  Exchanged Command(std::uint8_t address, PanelReader& r, std::uint8_t code,
                    std::span<const std::uint8_t> data, osdp::Packet& reply,
                    Clock::time_point deadline);

 private:
  struct SecureStart;
  // Walks an Offline reader through its states to Online, or back to Offline.
  Exchanged BringOnline(std::uint8_t address, PanelReader& r, Clock::time_point deadline);
  // Sends the command of the reader's state and moves it on by the reply.
  Exchanged Step(std::uint8_t address, PanelReader& r, SecureStart& start,
                 Clock::time_point deadline);

  OsdpLink& link_;
  const OsdpSettings& settings_;
  OsdpCounters& counters_;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_OSDP_READER_SESSION_H
