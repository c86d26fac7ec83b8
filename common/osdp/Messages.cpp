/*
 * Builds the data bytes of output, buzzer and text commands and reads a capability reply into
 * flags. The results are bare command data; address, code and check bytes are added elsewhere.
 */
#include "common/osdp/Messages.h"

#include <algorithm>

#include "common/osdp/Codes.h"

namespace kavro::osdp {

Bytes OutRecord(std::uint8_t output, std::uint8_t control, std::uint16_t tenths) {
  return {output, control, static_cast<std::uint8_t>(tenths & 0xFF),
          static_cast<std::uint8_t>(tenths >> 8)};
}

Bytes BuzzRecord(std::uint8_t tenths) {
  // The 0 after `tenths` is the off time, the 1 the repeat count.
  return {0, kToneDefault, tenths, 0, 1};
}

Bytes TextRecord(std::uint8_t command, std::uint8_t seconds, std::uint8_t row,
                 std::span<const std::uint8_t> text) {
  // Sized first: GCC 12 warns falsely about an insert after an initializer list.
  Bytes out(6 + text.size());
  // out[0] keeps its initial 0, the reader number. `text` must not exceed 255 bytes, as its length
  // travels in one byte.
  out[1] = command;
  out[2] = seconds;
  out[3] = row;
  out[4] = 1;
  out[5] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), out.begin() + 6);
  return out;
}

Capabilities ParseCapabilities(std::span<const std::uint8_t> data) {
  Capabilities caps;
  // One or two bytes left over at the end are ignored. If a function appears twice, the later
  // triplet wins.
  for (std::size_t at = 0; at + 3 <= data.size(); at += 3) {
    const std::uint8_t function = data[at], compliance = data[at + 1], items = data[at + 2];
    if (function == capability::kCheckCharacter) caps.crc = (compliance & 1) != 0;
    if (function == capability::kSecurity) {
      caps.secure = (compliance & 1) != 0;
      caps.installMode = caps.secure && (items & 1) != 0;
    }
  }
  return caps;
}

}  // namespace kavro::osdp
