/*
 * Plays fuzz input as a peer's side of a connection, on a clock that moves only when told to. A
 * read takes the next copy of the current piece and decodes a new piece once the copies run out.
 * Each stream remembers its own loss, while the script and its position are shared, so a new
 * stream carries on at the following piece.
 */
#include "PeerScript.h"

#include <sanitizer/allocator_interface.h>

#include <algorithm>

namespace fuzz {

using kavro::k2k::IoResult;

namespace {

constexpr std::size_t kCopies[] = {1, 16, 256, 4096};
constexpr auto kDelayStep = std::chrono::milliseconds(2);
constexpr auto kReadStep = std::chrono::microseconds(10);
constexpr std::uint8_t kThere = 0x80;

}  // namespace

bool PeerScript::NextPiece() {
  if (at_ + 2 > input_.size()) {
    at_ = input_.size();
    return false;
  }
  const std::uint8_t time = input_[at_];
  there_ = (time & kThere) != 0;
  // A time byte of 0x85 gives 5 * 10 us = 50 us, and 0x05 gives 5 * 2 ms = 10 ms.
  delay_ = there_ ? Clock::duration((time & ~kThere) * kReadStep) : time * kDelayStep;
  const std::uint8_t shape = input_[at_ + 1];
  at_ += 2;
  const std::size_t length = std::min<std::size_t>(shape & 0x3F, input_.size() - at_);
  lost_ = (shape & 0x3F) == 0;
  if (!lost_ && length == 0) return false;  // a piece cut off by the input's end
  piece_ = input_.subspan(at_, length);
  at_ += length;
  // A shape byte of 0x83 means 3 bytes, 256 times over; a loss is reported once, whatever its top
  // bits.
  copiesLeft_ = lost_ ? 1 : kCopies[shape >> 6];
  waited_ = {};
  return true;
}

IoResult PeerScript::Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                             std::size_t& got) {
  got = 0;
  if (__sanitizer_get_current_allocated_bytes() > heapLimit_) __builtin_trap();
  if (copiesLeft_ == 0 && !NextPiece()) {
    clock_.SleepUntil(deadline);  // silent from here on
    return IoResult::Timeout;
  }
  const Clock::duration left = delay_ - waited_;
  if (!there_ && clock_.Now() + left > deadline) {
    // Time waited counts towards the same copy: with a 100 ms delay, a read that times out after
    // 40 ms leaves 60 ms for the next. The clamp keeps a deadline already past from lengthening
    // the wait.
    waited_ += std::max<Clock::duration>(deadline - clock_.Now(), Clock::duration::zero());
    clock_.SleepUntil(deadline);
    return IoResult::Timeout;
  }
  clock_.Advance(left);
  waited_ = {};
  --copiesLeft_;
  if (lost_) return IoResult::Gone;
  got = std::min(buffer.size(), piece_.size());
  std::copy_n(piece_.begin(), got, buffer.begin());
  return IoResult::Ok;
}

IoResult ScriptedStream::Send(std::span<const std::uint8_t> /*bytes*/,
                              Clock::time_point /*deadline*/) {
  return gone_ ? IoResult::Gone : IoResult::Ok;
}

IoResult ScriptedStream::Receive(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                                 std::size_t& got) {
  got = 0;
  if (gone_) return IoResult::Gone;
  const IoResult result = script_.Receive(buffer, deadline, got);
  if (result == IoResult::Gone) gone_ = true;
  return result;
}

}  // namespace fuzz
