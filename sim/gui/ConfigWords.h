// The general configuration (command 100) and the input configuration (command 107) a
// terminal last received, in words, one "Name: value" line per setting.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QString>

#include "Terminal.h"

namespace kavro::sim::gui {

using GeneralConfig = std::array<std::uint8_t, kGeneralConfigSize>;
using InputConfig = std::array<std::uint8_t, kInputConfigSize>;

// "none yet" before the first configuration.
QString GeneralConfigWords(const std::optional<GeneralConfig>& config);
QString InputConfigWords(const std::optional<InputConfig>& config);

// The enabled inputs of byte 2 as the console's input page lists them:
// "7 - teclado, lector 1 e lector 2"; "9 - unknown" for a code outside the list.
QString EnabledInputsWords(std::uint8_t code);

}  // namespace kavro::sim::gui
