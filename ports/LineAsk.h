// Asks one terminal on an open line whether it is there, in a way that changes nothing on
// it. Kavro: a RESET saying "nothing taken", whose RESET ACK leaves an event the terminal
// delivered unconfirmed, to be delivered again. OSDP: osdp_ID, whose osdp_PDID names the
// reader (vendor, model, version); nothing else of the reader moves.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "SerialPort.h"

namespace kavro::ports {

// The line's settings as InicializaCom reads them from the environment, with the Kavro
// timing and a server's allowance.
struct AskSettings {
  k2k::Direction direction = k2k::Direction::Adapter;
  std::chrono::microseconds replyWindow{0};
  std::chrono::microseconds quietTime{0};
  std::chrono::microseconds networkAllowance{0};
};

struct AskAnswer {
  bool answered = false;
  // From the request written to the line to the whole reply in.
  std::chrono::microseconds roundTrip{0};
  std::string identity;  // OSDP: "vendor 4B5652 model 1 version 1 ..."
};

// The most one ask takes at `speed`: the request's wire time and what it may take to leave,
// the reply window and the longest reply, and the quiet before it.
std::chrono::microseconds AskLimit(bool osdp, std::uint32_t speed, const AskSettings& settings);

AskAnswer Ask(k2k::SerialPort& port, bool osdp, std::uint8_t address, std::uint32_t speed,
              const AskSettings& settings);

}  // namespace kavro::ports
