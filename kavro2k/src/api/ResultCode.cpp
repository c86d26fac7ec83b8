/*
 * Maps each outcome of a call to the number the library returns.
 */
#include "ResultCode.h"

#include "kavro2k.h"

namespace kavro::k2k {

std::int32_t ResultCode(Outcome outcome) {
  switch (outcome) {
    case Outcome::Accepted:
      return K2K_ACCEPTED;
    case Outcome::Refused:
      return K2K_REFUSED;
    case Outcome::Event:
      return K2K_EVENT;
    case Outcome::NoEvent:
      return K2K_NO_EVENT;
    case Outcome::NotOpen:
      return K2K_NOT_INITIALISED;
    case Outcome::BadAddress:
      return K2K_BAD_ARGUMENT;
    case Outcome::NoResponse:
      return K2K_NO_RESPONSE;
    case Outcome::Failure:
      return K2K_COMMUNICATION_FAILURE;
  }
  // Reached only by a value outside the enumerators; with no default above, compilers can warn
  // when a new outcome lacks its case.
  return K2K_COMMUNICATION_FAILURE;
}

}  // namespace kavro::k2k
