// The data of the OSDP commands and replies the console uses.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kavro::osdp {

using Bytes = std::vector<std::uint8_t>;

// osdp_OUT control codes.
inline constexpr std::uint8_t kOutPermanentOff = 1;  // and cancel a timed pulse
inline constexpr std::uint8_t kOutPermanentOn = 2;   // and cancel a timed pulse
inline constexpr std::uint8_t kOutPulse = 5;         // on for the timer, then as before

// osdp_TEXT commands.
inline constexpr std::uint8_t kTextPermanent = 1;  // no wrap
inline constexpr std::uint8_t kTextTemporary = 3;  // no wrap, for the time given

// osdp_BUZ tone: the reader's default tone.
inline constexpr std::uint8_t kToneDefault = 2;

// osdp_KEYPAD codes of the two ending keys.
inline constexpr std::uint8_t kKeyHash = 0x0D;
inline constexpr std::uint8_t kKeyStar = 0x7F;

// One output record: output, control code, timer in 100 ms units (low byte first).
Bytes OutRecord(std::uint8_t output, std::uint8_t control, std::uint16_t tenths);
// Reader 0's buzzer: default tone, on for `tenths`, once.
Bytes BuzzRecord(std::uint8_t tenths);
// Text on reader 0 from column 1 of `row` (1-based); `seconds` matters for a temporary one.
Bytes TextRecord(std::uint8_t command, std::uint8_t seconds, std::uint8_t row,
                 std::span<const std::uint8_t> text);

struct Capabilities {
  std::optional<bool> crc;   // takes CRC-16 (function 8, compliance bit 0); unset: not said
  bool secure = false;       // has the AES-128 secure channel (function 9, bit 0)
  bool installMode = false;  // its secure channel uses the default key (function 9, items bit 0)
};
// An osdp_PDCAP reply's data: triplets of function, compliance, items.
Capabilities ParseCapabilities(std::span<const std::uint8_t> data);

}  // namespace kavro::osdp
