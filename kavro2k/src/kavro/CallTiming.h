// The time limits of one library call, built on the protocol's timing rules,
// its settings and the port's reply allowance.
//
// One exchange = the quiet time before the request + send the request (its
// wire time plus an allowance for the driver) + wait for the reply (counted
// from the moment the request is on the line: see LineExchange). A call makes
// at most two exchanges: a RESET when the address is not in step, then the
// request.
#ifndef KAVRO2K_CALL_TIMING_H
#define KAVRO2K_CALL_TIMING_H

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>

#include "KavroSettings.h"
#include "LineExchange.h"
#include "common/protocol/Frame.h"
#include "common/protocol/Timing.h"

namespace kavro::k2k {

// A request that got no valid reply is repeated with the same sequence bit
// only within this window; later, the address is put back in step first, so
// an operator who sends the same command again later gets it carried out again.
inline constexpr std::chrono::milliseconds kRetryWindow{1000};

constexpr std::size_t FrameSize(const protocol::Frame& frame) {
  return protocol::kMinFrame + frame.length;
}

// How long the line stays quiet before a request, so that a terminal's driver
// has let go of it: one character time, or the setting when that is longer.
constexpr std::chrono::microseconds QuietTime(std::uint32_t speed, const KavroSettings& settings) {
  return std::max(protocol::WireTime(1, speed), settings.quietTime);
}

// How long writing and draining `request` may take.
constexpr std::chrono::microseconds SendLimit(const protocol::Frame& request, std::uint32_t speed) {
  return protocol::WireTime(FrameSize(request), speed) + kSendAllowance;
}

// How long after the request is on the line its reply may take to come in whole, on a port
// whose replies come up to `allowance` later than a local line's.
constexpr std::chrono::microseconds ReplyWait(const protocol::Frame& request, std::uint32_t speed,
                                              const KavroSettings& settings,
                                              std::chrono::microseconds allowance = {}) {
  return protocol::ReplyTimeout(request, speed, settings.replyWindow) + allowance;
}

constexpr std::chrono::microseconds ExchangeLimit(const protocol::Frame& request,
                                                  std::uint32_t speed,
                                                  const KavroSettings& settings,
                                                  std::chrono::microseconds allowance = {}) {
  return QuietTime(speed, settings) + SendLimit(request, speed) +
         ReplyWait(request, speed, settings, allowance);
}

// The longest a call with `request` can block: RESET exchange + request exchange. It is the
// call's deadline, whatever the line does (on top of it, a reconnection's kOpenLimit when the
// call must open its port again).
inline std::chrono::microseconds CallLimit(const protocol::Frame& request, std::uint32_t speed,
                                           const KavroSettings& settings,
                                           std::chrono::microseconds allowance = {}) {
  return ExchangeLimit(protocol::MakeReset(request.address, 0), speed, settings, allowance) +
         ExchangeLimit(request, speed, settings, allowance);
}

}  // namespace kavro::k2k

#endif  // KAVRO2K_CALL_TIMING_H
