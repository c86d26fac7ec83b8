// What Envia_Dados and Recebe_Dados return for a call's outcome (kavro2k.h
// lists the codes).
#ifndef KAVRO2K_CALL_RESULT_H
#define KAVRO2K_CALL_RESULT_H

#include <cstdint>
#include <span>

#include "Session.h"
#include "common/protocol/Frame.h"

namespace kavro::k2k {

// A command's: accepted, refused, or why there was no answer.
std::int32_t CommandResult(CallOutcome outcome, const protocol::Frame& reply);
// A poll's; on an event, the first bytes of its record (no more than `block`
// holds, and never more than the record) are written into `block`.
std::int32_t PollResult(CallOutcome outcome, const protocol::Frame& reply,
                        std::span<std::uint8_t> block);

}  // namespace kavro::k2k

#endif  // KAVRO2K_CALL_RESULT_H
