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
//
// A reader's states, and the only moves between them (OsdpPanel::MoveTo):
//   Offline      -> Identifying   a call for the reader: osdp_ID with sequence 0
//   Identifying  -> Capabilities  osdp_PDID came: osdp_CAP; from here the reader is in step,
//                                 its sequence runs 1, 2, 3, 1...
//   Capabilities -> Online        osdp_PDCAP came, and no secure channel is wanted
//   Capabilities -> Challenge     osdp_PDCAP came, and there is a key (or install mode):
//                                 osdp_CHLNG
//   Challenge    -> Cryptogram    osdp_CCRYPT proved the reader has the key: osdp_SCRYPT
//   Cryptogram   -> Online        osdp_RMAC_I accepted our cryptogram: the session is up
//   any          -> Offline       no valid reply after the repeat, a reply that does not fit
//                                 the step, a NAK that asks to start again, the device gone
// Only an Online reader is given the console's commands and polls; the others pass through
// their states within one call.
//
// The port (ReopeningPort): a device that goes away takes every reader Offline; the next
// call opens the port again and brings the reader back from Identifying.
//
// What a caller sees across FinalizaCom, or a new InicializaCom: the panel is closed with
// all it holds, so events already taken from a reader and not yet delivered by
// Recebe_Dados, and a keypad entry still being gathered, are gone. The next panel starts
// every reader again with sequence 0, as a reader that was lost is started again. A reply
// lost on the line to both the command and its repeat, then followed by sequence 0, need
// not be sent again by the reader: an event it carried is lost with it.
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

#include "Backend.h"
#include "OsdpEvents.h"
#include "ReopeningPort.h"
#include "SerialPort.h"
#include "common/osdp/Aes.h"
#include "common/osdp/Messages.h"
#include "common/osdp/Packet.h"
#include "common/osdp/SecureChannel.h"
#include "common/secret/Key.h"

namespace kavro::k2k {

struct OsdpSettings {
  std::optional<secret::Key> scbk;  // the readers' secure channel base key, if any
  Direction direction = Direction::Adapter;
  // How much later than a local line a network port's replies come.
  std::chrono::milliseconds networkAllowance{0};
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

class OsdpPanel final : public Backend {
 public:
  OsdpPanel(PortOpener& ports, LineClock& clock, OsdpSettings settings);
  ~OsdpPanel() override;

  // Closes any open port first; every reader starts Offline.
  OpenResult Open(const PortDescription& port, std::uint32_t speed) override;
  // Drops what the readers sent and was not yet taken (see above), and closes the port.
  void Close() override;
  bool isOpen() const { return line_.opened(); }

  // Envia_Dados and Recebe_Dados (the poll code is not used: every poll is osdp_POLL).
  // Readers' addresses run 1..126.
  Outcome Send(std::uint8_t address, std::uint8_t command,
               std::span<const std::uint8_t> data) override;
  Outcome TakeEvent(std::uint8_t address, std::uint8_t command,
                    std::span<std::uint8_t> record) override;

  OsdpCounters counters() const;
  bool online(std::uint8_t address) const;
  bool secure(std::uint8_t address) const;

 private:
  enum class State { Offline, Identifying, Capabilities, Challenge, Cryptogram, Online };

  struct Reader {
    State state = State::Offline;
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
  enum class Exchanged { Reply, NoResponse, Bad, Gone };
  // What the secure channel's setup carries from one state to the next.
  struct SecureStart {
    const secret::Key* key = nullptr;
    bool installKey = false;
    osdp::Random cpRandom{}, pdRandom{};
    osdp::SessionKeys keys{};
  };

  Reader& reader(std::uint8_t address);
  void DeviceGone();
  // The one place a reader's state changes, with what entering each state does.
  void MoveTo(Reader& r, State next);
  Exchanged Exchange(std::uint8_t address, Reader& r, const std::vector<std::uint8_t>& wire,
                     std::uint8_t sequence, osdp::Packet& reply);
  // Sends one command with the next sequence number, again if unanswered.
  Exchanged Transact(std::uint8_t address, Reader& r, std::uint8_t code,
                     std::span<const std::uint8_t> data, osdp::Packet& reply,
                     std::optional<osdp::SecurityBlock> handshake = std::nullopt);
  // Walks an Offline reader through its states to Online, or back to Offline.
  Exchanged BringOnline(std::uint8_t address, Reader& r);
  // Sends the command of the reader's state and moves it on by the reply.
  Exchanged Step(std::uint8_t address, Reader& r, SecureStart& start);
  // A command to an online reader (brought online first if need be).
  Exchanged Command(std::uint8_t address, std::uint8_t code, std::span<const std::uint8_t> data,
                    osdp::Packet& reply);
  Outcome CommandOutcome(std::uint8_t address, std::uint8_t code,
                         std::span<const std::uint8_t> data);
  Outcome ShowMessage(std::uint8_t address, std::span<const std::uint8_t> data);
  // Sends the standard message's first line again when the minute it shows has changed, or
  // the whole message to a reader that was lost.
  Exchanged RefreshStanding(std::uint8_t address, Reader& r);

  ReopeningPort line_;
  LineClock& clock_;
  OsdpSettings settings_;
  std::array<std::unique_ptr<Reader>, 127> readers_{};
  OsdpCounters counters_;
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_OSDP_PANEL_H
