// Loading the settings at start-up and saving them at exit, over the file
// "sistema.ini" in the folder that is current when the program starts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "console/settings/IniWriteError.h"

namespace settings {

// The current working directory at start-up followed by the path separator;
// set by RunLoadSequence, used by every later read and write.
extern std::string Dir_Config;

inline constexpr const char* kSettingsBase = "sistema";

// Where the load puts the three link settings.
struct LinkRefs {
  std::int32_t& terminal;  // "Kavro"
  std::int32_t& port;      // "Puerto"
  std::int32_t& speed;     // "Velocidad"
};

// The contents of the three configuration pages as stored in the file.
struct PageValues {
  std::int32_t byte0 = 1, byte4 = 2, byte6 = 1, byte14 = 6;
  // Windows-1252 bytes, as stored.
  std::string padrao1, padrao2, padraoTempo, temp1, temp2, tempTempo;
  bool fechahora = true;
  std::array<std::int32_t, 5> ebyte{5, 1, 7, 6, 17};
};

// Sets Dir_Config, then reads the nineteen keys in their fixed order. A
// missing or bad value is replaced by its default, which is written back to
// the file at once. Each link key is stored into `link` right after its own
// read, and afterLinkKeys() runs right after "Velocidad". Numbers are not
// clamped. A number that is not a 32-bit integer ("1.5", "1,0", "-7-") is a
// bad value like any other.
// Throws IniWriteError when a write is refused; the rest of the load is then
// skipped (the link keys read so far are already stored).
PageValues RunLoadSequence(LinkRefs link, const std::function<void()>& afterLinkKeys);

// The button "&Salir": writes the page keys in their order (not the link
// keys). Throws IniWriteError when a write is refused; the keys after it are
// not written.
void RunSaveSequence(const PageValues& page);

// The port panel's "Aceptar": writes "Kavro", "Puerto" and "Velocidad", in
// that order.
void WriteLinkSettings(std::int32_t terminal, std::int32_t port, std::int32_t speed);

}  // namespace settings
