// The numbers the exported calls return; kavro2k.h lists their meanings.
#ifndef KAVRO2K_RESULT_CODES_H
#define KAVRO2K_RESULT_CODES_H

#include <cstdint>

namespace kavro::k2k::code {

inline constexpr std::int32_t kNotInitialised = 1;
inline constexpr std::int32_t kBadArgument = 2;
inline constexpr std::int32_t kNoResponse = 21;
inline constexpr std::int32_t kAccepted = 31;
inline constexpr std::int32_t kRefused = 32;
inline constexpr std::int32_t kCommunicationFailure = 33;
inline constexpr std::int32_t kEvent = 40;
inline constexpr std::int32_t kNoEvent = 41;

}  // namespace kavro::k2k::code

#endif  // KAVRO2K_RESULT_CODES_H
