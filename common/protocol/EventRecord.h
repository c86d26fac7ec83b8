// The event record: the data of an EVENT reply, and what the library writes into the
// caller's block when a poll answers K2K_EVENT.
//
//   source | kind | 20 slots, one digit (0..9) each, kEmptySlot in an empty one
//
// kavro2k.h states the same for the library's callers (enum k2k_event_record, k2k_source,
// k2k_kind); tests/protocol/HeaderContractTest.cpp holds the two together.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavro::protocol {

inline constexpr std::size_t kEventSourceByte = 0;
inline constexpr std::size_t kEventKindByte = 1;
inline constexpr std::size_t kFirstDigitSlot = 2;
inline constexpr std::size_t kDigitSlots = 20;
inline constexpr std::size_t kEventRecordSize = kFirstDigitSlot + kDigitSlots;  // 22
inline constexpr std::uint8_t kEmptySlot = 255;

enum class EventSource : std::uint8_t { Keypad = 1, Reader1 = 2, Reader2 = 3, Turnstile = 4 };
enum class EventKind : std::uint8_t { Entry = 0, Exit = 1, Hash = '#', Star = '*' };

using EventRecord = std::array<std::uint8_t, kEventRecordSize>;

// `digits` holds '0'..'9'; the first kDigitSlots of them fill the slots in order.
constexpr EventRecord MakeEventRecord(EventSource source, EventKind kind, std::string_view digits) {
  EventRecord record;
  record.fill(kEmptySlot);
  record[kEventSourceByte] = static_cast<std::uint8_t>(source);
  record[kEventKindByte] = static_cast<std::uint8_t>(kind);
  for (std::size_t i = 0; i < digits.size() && i < kDigitSlots; ++i) {
    record[kFirstDigitSlot + i] = static_cast<std::uint8_t>(digits[i] - '0');
  }
  return record;
}

}  // namespace kavro::protocol
