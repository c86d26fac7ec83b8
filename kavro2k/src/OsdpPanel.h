// The library as an OSDP control panel (CP): the same four calls, on a line of standard
// readers (addresses 1..126) instead of Kavro terminals.
//
// Poll discipline: one command outstanding at a time; each reply must start within the
// 200 ms reply delay; a command without a valid reply is sent again, byte for byte with
// the same sequence number, before the reader counts as lost. osdp_BUSY (sequence 0, in
// the clear) has the same bytes sent again after a pause and does not count as a loss. A
// lost reader is brought back with sequence 0: osdp_ID, osdp_CAP, then the secure channel
// when there is a key (or the reader is in install mode and no key was given: then SCBK-D,
// the install key). CRC-16 until the reader asks for the checksum (its NAK "check
// character" to osdp_ID, or its osdp_PDCAP). A NAK "sequence" or "security", or any NAK in
// the clear during a session (the reader dropped it), brings the reader back and asks
// again. Packets with a bad CRC or a bad MAC are dropped and counted, never taken as an
// answer.
//
// A standard message whose first line starts with the date marker shows the date and time
// of when it was sent; readers have no clock, so the first line goes again on a poll when
// the shown minute has changed. A reader that was lost is given the standard message again.
#ifndef KAVRO2K_OSDP_PANEL_H
#define KAVRO2K_OSDP_PANEL_H

#include <array>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "OsdpEvents.h"
#include "SerialPort.h"
#include "osdp/Aes.h"
#include "osdp/Messages.h"
#include "osdp/Packet.h"
#include "osdp/SecureChannel.h"

namespace kavro::k2k {

struct OsdpSettings {
  std::optional<osdp::Key> scbk;  // the readers' secure channel base key, if any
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

class OsdpPanel {
 public:
  using Opener = std::function<OpenOutcome(int port, std::uint32_t speed)>;

  OsdpPanel(Opener opener, OsdpSettings settings);
  ~OsdpPanel();

  OpenResult Open(int port, std::uint32_t speed);
  void Close();
  bool isOpen() const { return port_ != nullptr || lost_; }

  // Envia_Dados and Recebe_Dados, arguments already checked (address 1..126). The
  // library's result codes.
  std::int32_t Send(std::uint8_t address, std::uint8_t command, std::span<const std::uint8_t> data);
  std::int32_t Receive(std::uint8_t address, std::span<std::uint8_t> record);

  OsdpCounters counters() const;
  bool online(std::uint8_t address) const;
  bool secure(std::uint8_t address) const;

 private:
  struct Reader {
    bool online = false;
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
  };
  enum class Outcome { Reply, NoResponse, Bad, Gone };

  Reader& reader(std::uint8_t address);
  bool EnsureOpen();
  void DeviceGone();
  void LoseReader(Reader& r);
  Outcome Exchange(std::uint8_t address, Reader& r, const std::vector<std::uint8_t>& wire,
                   std::uint8_t sequence, osdp::Packet& reply);
  // Sends one command with the next sequence number, again if unanswered.
  Outcome Transact(std::uint8_t address, Reader& r, std::uint8_t code,
                   std::span<const std::uint8_t> data, osdp::Packet& reply,
                   std::optional<osdp::SecurityBlock> handshake = std::nullopt);
  Outcome BringOnline(std::uint8_t address, Reader& r);
  Outcome Handshake(std::uint8_t address, Reader& r, const osdp::Key& key, bool installKey);
  // A command to an online reader (brought online first if need be).
  Outcome Command(std::uint8_t address, std::uint8_t code, std::span<const std::uint8_t> data,
                  osdp::Packet& reply);
  std::int32_t CommandResult(std::uint8_t address, std::uint8_t code,
                             std::span<const std::uint8_t> data);
  std::int32_t ShowMessage(std::uint8_t address, std::span<const std::uint8_t> data);
  // Sends the standard message's first line again when the minute it shows has changed, or
  // the whole message to a reader that was lost.
  Outcome RefreshStanding(std::uint8_t address, Reader& r);

  Opener opener_;
  OsdpSettings settings_;
  std::unique_ptr<SerialPort> port_;
  int portNumber_ = 0;
  std::uint32_t speed_ = 0;
  bool lost_ = false;
  std::array<std::unique_ptr<Reader>, 127> readers_{};
  OsdpCounters counters_;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_OSDP_PANEL_H
