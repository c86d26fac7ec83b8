/*
 * Polls once into the shared receive buffer, shows the answer code, and goes on to decode, show
 * and reply only when it is an event.
 */
#include "console/online/EventPoller.h"

#include "console/link/CommandTransport.h"
#include "console/online/AutomaticReply.h"
#include "console/online/EventRecord.h"
#include "kavro2k.h"

namespace {

// Zeroes Buffer_Recebe when the tick ends, however it ends.
struct ClearReceiveBufferOnExit {
  ~ClearReceiveBufferOnExit() { Limpa_Buffer(false); }
};

}  // namespace

void EventPoller::Tick(std::uint8_t terminal, ReadingWindow& window) {
  // Declared first so that its destructor also runs on the early return and on an exception.
  const ClearReceiveBufferOnExit clear;
  Limpa_Buffer(false);
  const std::int32_t result = Le_Evento(library_, terminal, Global::Buffer_Recebe);
  window.ShowPollResult(result);
  if (result != K2K_EVENT) return;

  DecodedEvent event = DecodeEvent(source_, Global::Buffer_Recebe);
  source_ = std::move(event.source);
  window.ShowEvent(source_, event.digits);
  SendAutomaticReply(terminal, window);
}
