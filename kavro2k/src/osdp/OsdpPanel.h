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
// A reader's states, and the only moves between them (ReaderSession::MoveTo):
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
// The parts: OsdpLink (one command on the line: the exchange, its repeat, BUSY and the
// checksum), ReaderSession (the states above and the secure channel's handshake), and the
// panel itself: the four calls mapped onto OSDP commands, the standard message, and event
// delivery (OsdpEvents).
//
// Every call has a deadline, taken when it starts (OsdpCallLimit, and a reconnection's
// kOpenLimit when the port must be opened again first); whatever the line does, the call
// ends by it.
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
#include <cstdint>
#include <memory>
#include <span>

#include "Backend.h"
#include "LineObserver.h"
#include "OsdpLink.h"
#include "PanelReader.h"
#include "ReaderSession.h"
#include "ReopeningPort.h"
#include "SerialPort.h"

namespace kavro::k2k {

class OsdpPanel final : public Backend {
 public:
  OsdpPanel(PortOpener& ports, LineClock& clock, OsdpSettings settings,
            LineObserver& observer = NoLineObserver());
  ~OsdpPanel() override;

  // Closes any open port first; every reader starts Offline.
  OpenResult Open(const PortDescription& port, std::uint32_t speed) override;
  const std::string& openReason() const override { return line_.reason(); }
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
  PanelReader& reader(std::uint8_t address);
  // The call's deadline, taken as it starts; false when the port is not there (its device
  // still away).
  bool StartCall(Clock::time_point& deadline);
  void DeviceGone();
  // A command to an online reader (brought online first if need be); on Gone the line and
  // every reader are let go.
  Exchanged Command(std::uint8_t address, std::uint8_t code, std::span<const std::uint8_t> data,
                    osdp::Packet& reply, Clock::time_point deadline);
  Outcome CommandOutcome(std::uint8_t address, std::uint8_t code,
                         std::span<const std::uint8_t> data, Clock::time_point deadline);
  Outcome ShowMessage(std::uint8_t address, std::span<const std::uint8_t> data,
                      Clock::time_point deadline);
  // Sends the standard message's first line again when the minute it shows has changed, or
  // the whole message to a reader that was lost.
  Exchanged RefreshStanding(std::uint8_t address, PanelReader& r, Clock::time_point deadline);

  LineClock& clock_;
  OsdpSettings settings_;
  OsdpCounters counters_;
  ReopeningPort line_;
  OsdpLink link_;
  ReaderSession session_;
  std::array<std::unique_ptr<PanelReader>, 127> readers_{};
};

}  // namespace kavro::k2k

#endif  // KAVRO2K_OSDP_PANEL_H
