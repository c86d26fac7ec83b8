// Callers of the library one after another on the same terminals: each takes
// events and closes, and no card it took comes to the next one again. The same
// table runs on the line model (with its fake clock) and end to end against the
// simulator; each runs it through a Driver of its own.
#ifndef KAVRO_TESTS_SUPPORT_EVENT_ONCE_CASES_H
#define KAVRO_TESTS_SUPPORT_EVENT_ONCE_CASES_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace kavro::test::once {

enum class Op {
  Queue,    // a card `card` at reader 1 of `terminal`
  Open,     // InicializaCom (on an open port too)
  Refused,  // InicializaCom that does not open (port 0)
  Close,    // FinalizaCom; at most `resets` RESET exchanges long
  Poll,     // Recebe_Dados: `result`, with card `card` on 40
  Beep,     // Envia_Dados 8: `result`
  Silent,   // `terminal` stops answering (it hears nothing either)
  Speak,    // `terminal` answers again
  Unplug,   // the line goes away (the adapter pulled, the simulator's line closed)
  Plug,     // and comes back
};

struct Step {
  Op op;
  std::uint8_t terminal = 0;
  unsigned card = 0;
  int result = 0;
  int resets = 0;
};

struct Case {
  std::string name;
  std::vector<Step> steps;
};

inline void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

constexpr int kEvent = 40, kNoEvent = 41, kAccepted = 31, kNoResponse = 21, kFailure = 33;

inline Step Queue(std::uint8_t terminal, unsigned card) {
  return {Op::Queue, terminal, card};
}
inline Step Open() {
  return {Op::Open};
}
inline Step Refused() {
  return {Op::Refused};
}
inline Step Close(int resets) {
  return {.op = Op::Close, .resets = resets};
}
inline Step Take(std::uint8_t terminal, unsigned card) {
  return {Op::Poll, terminal, card, kEvent};
}
inline Step Poll(std::uint8_t terminal, int result) {
  return {Op::Poll, terminal, 0, result};
}
inline Step Beep(std::uint8_t terminal, int result) {
  return {Op::Beep, terminal, 0, result};
}
inline Step Silent(std::uint8_t terminal) {
  return {Op::Silent, terminal};
}
inline Step Speak(std::uint8_t terminal) {
  return {Op::Speak, terminal};
}
inline Step Unplug() {
  return {Op::Unplug};
}
inline Step Plug() {
  return {Op::Plug};
}

// Every card is taken once, but where a case says otherwise: a confirmation the
// terminal never heard leaves the event to be taken again by the next caller.
inline const std::vector<Case>& Cases() {
  static const std::vector<Case> cases{
      {"TakeAndClose",
       {Queue(1, 1111), Open(), Take(1, 1111), Close(1), Open(), Poll(1, kNoEvent), Close(0)}},
      {"TakeCloseReopenAndBeep",
       {Queue(1, 1111), Queue(1, 2222), Open(), Take(1, 1111), Close(1), Open(), Beep(1, kAccepted),
        Take(1, 2222), Close(1), Open(), Poll(1, kNoEvent), Close(0)}},
      {"TakeAndCloseThreeTimes",
       {Queue(1, 1111), Queue(1, 2222), Queue(1, 3333), Open(), Take(1, 1111), Close(1), Open(),
        Take(1, 2222), Close(1), Open(), Take(1, 3333), Close(1), Open(), Poll(1, kNoEvent),
        Close(0)}},
      {"TwoTerminalsEachWithAnUnconfirmedEvent",
       {Queue(1, 1111), Queue(2, 2222), Open(), Take(1, 1111), Take(2, 2222), Close(2), Open(),
        Poll(2, kNoEvent), Poll(1, kNoEvent), Close(0)}},
      // A new InicializaCom closes the open port as FinalizaCom does, also when
      // the new port does not open.
      {"TakeAndOpenAgain",
       {Queue(1, 1111), Queue(1, 2222), Open(), Take(1, 1111), Open(), Take(1, 2222), Refused(),
        Open(), Poll(1, kNoEvent), Close(0)}},
      // A reply that confirms the event leaves nothing for the close to do.
      {"AnEventConfirmedByTheNextReply",
       {Queue(1, 1111), Open(), Take(1, 1111), Beep(1, kAccepted), Close(0), Open(),
        Poll(1, kNoEvent), Close(0)}},
      // A request that got no answer confirms nothing.
      {"ARequestWithoutAnAnswerAfterTheEvent",
       {Queue(1, 1111), Open(), Take(1, 1111), Silent(1), Beep(1, kNoResponse), Speak(1), Close(1),
        Open(), Poll(1, kNoEvent), Close(0)}},
      {"TakeDeviceGoneDeviceBackPoll",
       {Queue(1, 1111), Open(), Take(1, 1111), Unplug(), Beep(1, kFailure), Plug(),
        Poll(1, kNoEvent), Close(0), Open(), Poll(1, kNoEvent), Close(0)}},
      {"TakeDeviceGoneDeviceBackClose",
       {Queue(1, 1111), Open(), Take(1, 1111), Unplug(), Poll(1, kFailure), Plug(), Close(1),
        Open(), Poll(1, kNoEvent), Close(0)}},
      // Terminal 1 does not hear its confirmation; terminal 2 still gets its own.
      {"CloseWhileATerminalIsSilent",
       {Queue(1, 1111), Queue(2, 2222), Open(), Take(1, 1111), Take(2, 2222), Silent(1), Close(2),
        Speak(1), Open(), Poll(2, kNoEvent), Take(1, 1111), Close(1), Open(), Poll(1, kNoEvent),
        Close(0)}},
      // The line is gone: the close ends at once, and the next caller, once it is
      // back, takes both events again.
      {"CloseWhileTheLineIsGone",
       {Queue(1, 1111), Queue(2, 2222), Open(), Take(1, 1111), Take(2, 2222), Unplug(), Close(0),
        Plug(), Open(), Take(1, 1111), Take(2, 2222), Close(2), Open(), Poll(1, kNoEvent),
        Poll(2, kNoEvent), Close(0)}},
  };
  return cases;
}

}  // namespace kavro::test::once

#endif
