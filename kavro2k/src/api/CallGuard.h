// The body of a C call run so that no exception leaves it: whatever is thrown inside (out
// of memory included) ends the call with `onFault`, one of the codes the header documents,
// once `recover` has left the library in a state the next call can use.
#ifndef KAVRO2K_CALL_GUARD_H
#define KAVRO2K_CALL_GUARD_H

#include <cstdint>

namespace kavro::k2k {

template <typename Body, typename Recover>
std::int32_t Guarded(std::int32_t onFault, Body&& body, Recover&& recover) noexcept {
  try {
    return body();
  } catch (...) {
    try {
      recover();
    } catch (...) {
      // Nothing more can be done: the call still returns its code.
    }
    return onFault;
  }
}

template <typename Body>
std::int32_t Guarded(std::int32_t onFault, Body&& body) noexcept {
  return Guarded(onFault, body, [] {});
}

}  // namespace kavro::k2k

#endif  // KAVRO2K_CALL_GUARD_H
