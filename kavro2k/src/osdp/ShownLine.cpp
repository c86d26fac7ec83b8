/*
 * Builds one row of display text, cut to the display's width, with the date put in where asked.
 */
#include "ShownLine.h"

#include <string>

#include "common/protocol/DisplayMessage.h"

namespace kavro::k2k {

std::vector<std::uint8_t> ShownLine(std::span<const std::uint8_t> line, bool firstLine,
                                    std::time_t now) {
  std::vector<std::uint8_t> out;
  std::size_t from = 0;
  if (firstLine && !line.empty() && line[0] == protocol::kDateMarker) {
    const std::string date = protocol::DateText(now);
    out.assign(date.begin(), date.end());
    // Skips the marker itself; after 14 cells of date, two are left for the text.
    from = 1;
  }
  for (std::size_t i = from; i < line.size() && out.size() < protocol::kDisplayColumns; ++i) {
    out.push_back(line[i]);
  }
  return out;
}

}  // namespace kavro::k2k
