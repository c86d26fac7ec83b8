// The names of OSDP's commands and replies, as the standard gives them (osdp_POLL, ...).
#pragma once

#include <cstdint>
#include <string_view>

namespace kavro::trace {

// "" for a code the standard does not name.
std::string_view OsdpCommandName(std::uint8_t code);
std::string_view OsdpReplyName(std::uint8_t code);

}  // namespace kavro::trace
