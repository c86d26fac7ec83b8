// What a trace's frame says, in words: the address, the command or reply by name, the data
// and what is wrong with it. Taken from the bytes alone, so a damaged frame says as much as
// its bytes still tell.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kavro::trace {

struct FrameText {
  std::string address;  // "1"; "" when the bytes are too few to tell
  std::string name;     // "short beep (8)", "osdp_POLL (0x60)"
  std::string fields;   // the sequence, the reset bit, the security block
  std::vector<std::uint8_t> data;
  std::string problems;  // "bad CRC (sent 1234, computed 5678)"; "" for a good frame
};

FrameText DescribeKavro(std::span<const std::uint8_t> bytes);

// An OSDP packet's parts where its header puts them; `valid` false when the header does not
// bear them out (the text then says why).
struct OsdpParts {
  bool valid = false;
  std::uint8_t address = 0;
  bool reply = false;
  std::uint8_t sequence = 0;
  bool crc = false;
  bool hasSecurity = false;
  std::uint8_t securityType = 0;
  std::vector<std::uint8_t> securityData;
  std::uint8_t code = 0;
  std::span<const std::uint8_t> data;
  bool hasMac = false;
  bool checkGood = false;
  std::string problems;
};
OsdpParts SplitOsdp(std::span<const std::uint8_t> bytes);

// The text of a packet split by SplitOsdp; `data` is what to show as its data (decrypted,
// when the secure channel was followed).
FrameText DescribeOsdp(const OsdpParts& parts, std::span<const std::uint8_t> data);

std::string Hex(std::span<const std::uint8_t> bytes);

}  // namespace kavro::trace
