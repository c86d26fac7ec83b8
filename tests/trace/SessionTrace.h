// A trace of a session written by the library's writer from real frames (the protocols'
// own encoders and secure channel), and what was sent in it, for the tests that read it
// back: a Kavro line (RESET, beep, message, a poll with an event, a reply damaged on the
// line, noise, a terminal that does not answer) and an OSDP line (poll, osdp_ID, the secure
// channel's handshake, then sealed and encrypted commands and a card read).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/secret/Key.h"

namespace kavro::trace::testing {

// One frame or event as written, in order.
struct Sent {
  enum class Kind { Kavro, Osdp, Event };
  Kind kind = Kind::Event;
  bool outbound = false;
  bool formedNoFrame = false;
  bool checksumGood = true;
  unsigned address = 0;
  unsigned code = 0;
  unsigned sequence = 0;
  bool reset = false;
  std::string name;                     // the command's or reply's name as the dissector shows it
  std::string comment;                  // an event's
  std::vector<std::uint8_t> clearData;  // an OSDP packet's data before the secure channel
};

// The secure channel base key of the OSDP line.
secret::Key SessionKey();

// Writes the session to `path` (which must not exist); returns what it wrote.
std::vector<Sent> WriteSessionTrace(const std::string& path);

}  // namespace kavro::trace::testing
