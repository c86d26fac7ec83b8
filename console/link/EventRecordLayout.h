// The event record a poll writes into the receive buffer when it answers
// K2K_EVENT, as kavro2k.h describes it. The console sees the library only
// through kavro2k.h, so the layout is written here; a test holds it to
// protocol/EventRecord.h.
#pragma once

#include <cstddef>
#include <cstdint>

namespace event_record {

inline constexpr std::size_t kSource = 0;     // 1 keypad, 2 reader 1, 3 reader 2, 4 turnstile
inline constexpr std::size_t kKind = 1;       // 0 entry, 1 exit, '#', '*'
inline constexpr std::size_t kFirstSlot = 2;  // then one digit a slot
inline constexpr std::size_t kSlotCount = 20;
inline constexpr std::size_t kLength = kFirstSlot + kSlotCount;
inline constexpr std::uint8_t kEmptySlot = 255;

}  // namespace event_record
