// `text` quoted for a message, unless it may hold a key: then only what comes before an
// '=' is shown, and nothing of a run of 16 or more hex digits.
#pragma once

#include <string>
#include <string_view>

namespace kavro::ports {

std::string Quoted(std::string_view text);

}  // namespace kavro::ports
