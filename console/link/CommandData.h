// The data of the configuration and message commands (100, 104, 107), laid
// out in a 100-byte block. None of these zero the block first.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/link/Global.h"

// A display message as its fields give it: two lines (Windows-1252) and the
// time it stays on the display.
struct MessageFields {
  std::string line1;
  std::string line2;
  std::int32_t time;
};

// Display message (command 104): bytes 0..15 line 1 and 16..31 line 2, each
// padded with spaces or cut to 16 characters; byte 32 the low byte of time.
void Monta_Mensagem(Global::Buffer& buffer, std::string line1, std::string line2,
                    std::int32_t time);

// Line 1 with the byte 254 in front: the terminal shows the date and time there.
std::string WithDateMarker(std::string line1);

struct GeneralConfig {
  std::int32_t mode;    // 0 off-line, 1 on-line
  std::int32_t time;    // relay actuation time in seconds
  std::int32_t reader;  // 0 bar code, 1 proximity or magnetic, 2 magnetic, 3 Wiegand
  std::int32_t digits;  // digits read from a bar code
};

// General configuration (command 100): bytes 0..17, low bytes of the values.
void StoreGeneralConfig(Global::Buffer& buffer, const GeneralConfig& config);

// {keypad digits, echo, enabled inputs, keypad time, cursor position}
using InputConfig = std::array<std::int32_t, 5>;

// Input configuration (command 107): bytes 0..4, the low bytes of the values.
void StoreInputConfig(Global::Buffer& buffer, const InputConfig& values);
