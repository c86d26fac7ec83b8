// The library's result code for each outcome of a call (kavro2k.h lists the codes): the one
// place an outcome becomes a number, for both protocols.
#ifndef KAVRO2K_RESULT_CODE_H
#define KAVRO2K_RESULT_CODE_H

#include <cstdint>

#include "Backend.h"

namespace kavro::k2k {

std::int32_t ResultCode(Outcome outcome);

}  // namespace kavro::k2k

#endif  // KAVRO2K_RESULT_CODE_H
