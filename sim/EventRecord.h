// The event record a terminal hands back to a poll, laid out in the
// protocol's EVENT reply (protocol::kEventRecordSize bytes).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "protocol/Frame.h"

namespace kavro::sim {

// Byte 0 the source, byte 1 the kind, then one digit a slot.
inline constexpr std::size_t kFirstDigit = 2;
inline constexpr std::size_t kEventDigits = protocol::kEventRecordSize - kFirstDigit;
inline constexpr std::uint8_t kEmptySlot = 255;

enum class EventSource : std::uint8_t { Keypad = 1, Reader1 = 2, Reader2 = 3, Turnstile = 4 };
enum class EventKind : std::uint8_t { Entry = 0, Exit = 1, Hash = 35, Star = 42 };

// Each slot one digit (0..9), 255 when empty.
using EventRecord = std::array<std::uint8_t, protocol::kEventRecordSize>;

// digits holds only '0'..'9' and at most 20 of them (the grammar checks both).
EventRecord MakeEventRecord(EventSource source, EventKind kind, const std::string& digits);

// "card reader1 entry 12345678", "key # 1234", "turnstile exit": the words of the input line
// that made the record, so a record reads back the way it was typed.
std::string DescribeEvent(const EventRecord& record);

}  // namespace kavro::sim
