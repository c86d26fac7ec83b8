// The moves of an address's state, every state by every answer: a wrong move fails its row.
#include <gtest/gtest.h>

#include "AddressState.h"

namespace kavro::k2k {
namespace {

using enum AddressState;

struct Move {
  AddressState from;
  Answer answer;
  AddressState to;
};

constexpr Move kMoves[] = {
    // Nothing but a RESET's answer puts an address in step.
    {OutOfStep, Answer::ResetAck, InStep},
    {OutOfStep, Answer::Reply, OutOfStep},
    {OutOfStep, Answer::Event, OutOfStep},
    {OutOfStep, Answer::None, OutOfStep},

    {InStep, Answer::ResetAck, InStep},
    {InStep, Answer::Reply, ReplyTaken},
    {InStep, Answer::Event, EventUnconfirmed},
    {InStep, Answer::None, InStep},  // nothing taken yet: the next RESET says so

    {ReplyTaken, Answer::ResetAck, InStep},
    {ReplyTaken, Answer::Reply, ReplyTaken},
    {ReplyTaken, Answer::Event, EventUnconfirmed},
    {ReplyTaken, Answer::None, ReplyTaken},

    // The RESET tells the terminal the event reached us; another reply confirms it too.
    {EventUnconfirmed, Answer::ResetAck, InStep},
    {EventUnconfirmed, Answer::Reply, ReplyTaken},
    {EventUnconfirmed, Answer::Event, EventUnconfirmed},
    // A request without an answer confirms nothing: the event still needs its RESET.
    {EventUnconfirmed, Answer::None, EventUnconfirmed},
};

TEST(AddressState, MovesByWhatTheExchangeBrought) {
  for (const Move& move : kMoves) {
    EXPECT_EQ(After(move.from, move.answer), move.to)
        << "from " << static_cast<int>(move.from) << " on " << static_cast<int>(move.answer);
  }
}

// What the RESET says it took.
TEST(AddressState, OnlyAReplyTakenSinceTheResetIsNamedToTheTerminal) {
  EXPECT_FALSE(TookReply(OutOfStep));
  EXPECT_FALSE(TookReply(InStep));
  EXPECT_TRUE(TookReply(ReplyTaken));
  EXPECT_TRUE(TookReply(EventUnconfirmed));
}

}  // namespace
}  // namespace kavro::k2k
