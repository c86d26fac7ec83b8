// The line's own settings, beside the port and speed InicializaCom is given: who switches an
// RS-485 line's direction. They come from the environment (kavro2k.h lists the variables),
// read at each InicializaCom; a protocol's own settings (how long its devices may take) are
// the protocol's.
#ifndef KAVRO2K_LINE_SETTINGS_H
#define KAVRO2K_LINE_SETTINGS_H

#include <optional>

#include "SerialPort.h"

namespace kavro::k2k {

struct LineSettings {
  Direction direction = Direction::Adapter;
};

// The settings from KAVRO2K_DIRECTION; the default where it is not set; nothing when it is
// set to something it cannot be (the port is then not opened: a line set up wrongly is not
// used as if it were set up right).
std::optional<LineSettings> LineSettingsFromEnvironment();

}  // namespace kavro::k2k

#endif  // KAVRO2K_LINE_SETTINGS_H
