// A display line of the console's message (command 104) as a reader shows it: readers have
// no clock, so a leading date marker on the first line becomes the date and time of when it
// is sent.
#ifndef KAVRO2K_OSDP_SHOWN_LINE_H
#define KAVRO2K_OSDP_SHOWN_LINE_H

#include <cstdint>
#include <ctime>
#include <span>
#include <vector>

namespace kavro::k2k {

// `line` as the terminal shows it at `now`: on the first line, a leading date marker becomes
// the date and time in the first 14 cells; the line's own text follows, up to 16 cells.
std::vector<std::uint8_t> ShownLine(std::span<const std::uint8_t> line, bool firstLine,
                                    std::time_t now);

}  // namespace kavro::k2k

#endif  // KAVRO2K_OSDP_SHOWN_LINE_H
