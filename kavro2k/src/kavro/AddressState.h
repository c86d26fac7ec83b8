// Where the host stands with one terminal address: what the terminal knows of the replies
// the host took. The sequence bit and a request left unanswered are the address's data
// beside it (Session.h); this is the state, and the only moves between its values.
//
//   OutOfStep        no RESET answered since the port opened: the next request is preceded by
//                    a RESET saying nothing was taken
//   InStep           a RESET answered, and no reply taken since
//   ReplyTaken       a reply taken since the last RESET, and it carried no event
//   EventUnconfirmed the last reply taken carried an event, and the terminal does not yet
//                    know that it reached us: the next request confirms it, or else a RESET
//                    (before a request, and at close)
//
// The moves (After), by what the exchange with the address brought:
//   any              -> InStep            the RESET ACK with our token
//   InStep, ReplyTaken, EventUnconfirmed
//                    -> ReplyTaken        a valid ACK, NAK or NO EVENT
//                    -> EventUnconfirmed  a valid EVENT
//                    -> (stays)           no valid reply: the request is held as unanswered
//   OutOfStep        -> (stays)           anything but the RESET ACK (no request goes out to
//                                         an address out of step)
// Opening and closing the port take every address back to OutOfStep.
#ifndef KAVRO2K_ADDRESS_STATE_H
#define KAVRO2K_ADDRESS_STATE_H

namespace kavro::k2k {

enum class AddressState { OutOfStep, InStep, ReplyTaken, EventUnconfirmed };

// What one exchange with an address brought.
enum class Answer {
  ResetAck,  // the RESET ACK that echoes our token
  Reply,     // a valid reply without an event
  Event,     // a valid EVENT reply
  None,      // no valid reply (nothing, something bad, the device gone)
};

constexpr AddressState After(AddressState from, Answer answer) {
  if (answer == Answer::ResetAck) return AddressState::InStep;
  if (from == AddressState::OutOfStep || answer == Answer::None) return from;
  return answer == Answer::Event ? AddressState::EventUnconfirmed : AddressState::ReplyTaken;
}

// A reply was taken since the last RESET: the next RESET tells the terminal which one.
constexpr bool TookReply(AddressState state) {
  return state == AddressState::ReplyTaken || state == AddressState::EventUnconfirmed;
}

}  // namespace kavro::k2k

#endif  // KAVRO2K_ADDRESS_STATE_H
