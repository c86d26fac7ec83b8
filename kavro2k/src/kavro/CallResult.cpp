/*
 * Turns a call's outcome and its reply into a result code. The reply is looked at only when the
 * outcome is Replied; otherwise the outcome alone decides, by one rule for commands and polls.
 */
#include "CallResult.h"

#include <algorithm>

#include "kavro2k.h"

namespace kavro::k2k {
namespace {

std::int32_t NonReplyResult(CallOutcome outcome) {
  switch (outcome) {
    case CallOutcome::NotOpen:
      return K2K_NOT_INITIALISED;
    case CallOutcome::NoResponse:
      return K2K_NO_RESPONSE;
    default:
      return K2K_COMMUNICATION_FAILURE;
  }
}

}  // namespace

std::int32_t CommandResult(CallOutcome outcome, const protocol::Frame& reply) {
  if (outcome != CallOutcome::Replied) return NonReplyResult(outcome);
  return reply.kind() == protocol::ReplyKind::Ack ? K2K_ACCEPTED : K2K_REFUSED;
}

std::int32_t PollResult(CallOutcome outcome, const protocol::Frame& reply,
                        std::span<std::uint8_t> block) {
  if (outcome != CallOutcome::Replied) return NonReplyResult(outcome);
  switch (reply.kind()) {
    case protocol::ReplyKind::Event: {
      const auto record = reply.payload();
      // The smaller size bounds the copy, so a short block gets the record's start and a longer
      // one keeps its remaining bytes.
      std::copy_n(record.begin(), std::min(record.size(), block.size()), block.begin());
      return K2K_EVENT;
    }
    case protocol::ReplyKind::NoEvent:
      return K2K_NO_EVENT;
    default:
      return K2K_REFUSED;
  }
}

}  // namespace kavro::k2k
