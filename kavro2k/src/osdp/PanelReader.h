// What the control panel holds of one reader, what it is set up with, and what it counts.
// The reader's states and their moves are ReaderSession's (ReaderSession.h).
#ifndef KAVRO2K_PANEL_READER_H
#define KAVRO2K_PANEL_READER_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "OsdpEvents.h"
#include "SerialPort.h"
#include "common/osdp/Aes.h"
#include "common/osdp/SecureChannel.h"
#include "common/secret/Key.h"

namespace kavro::k2k {

struct OsdpSettings {
  std::optional<secret::Key> scbk;  // the readers' secure channel base key, if any
  Direction direction = Direction::Adapter;
  // Where the handshake's random numbers and the shown date and time come from.
  std::function<bool(std::span<std::uint8_t>)> random = osdp::RandomBytes;
  std::function<std::time_t()> wallClock = [] { return std::time(nullptr); };
};

struct OsdpCounters {
  std::size_t badChecks = 0;  // candidates with a bad CRC or checksum, or a bad length
  std::size_t badMacs = 0;    // secured replies whose MAC did not match
  std::size_t badParity = 0;  // 26-bit card reads with bad parity
  std::size_t readersLost = 0;
  std::size_t busyReplies = 0;
  std::size_t ignoredReplies = 0;  // poll replies that are not events (status, manufacturer...)
};

enum class ReaderState { Offline, Identifying, Capabilities, Challenge, Cryptogram, Online };

struct PanelReader {
  ReaderState state = ReaderState::Offline;
  std::uint8_t sequence = 0;  // of the last command sent
  bool crc = true;
  osdp::SecureChannel channel{osdp::Role::ControlPanel};
  std::uint8_t relaySeconds = 2;
  OsdpEvents events;
  // The standard message's two lines as the console gave them, its first line as last
  // sent, and whether the reader must be given it whole again (it was lost meanwhile,
  // perhaps restarted).
  struct Standing {
    std::vector<std::uint8_t> lines, shown1;
    bool whole = false;
  };
  std::optional<Standing> standing;

  // From Capabilities on, the reader's sequence runs 1, 2, 3, 1...
  bool inStep() const { return state != ReaderState::Offline && state != ReaderState::Identifying; }
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_PANEL_READER_H
