#include "console/online/EventRecord.h"

#include <cstddef>

#include "console/link/EventRecordLayout.h"

namespace {

constexpr std::size_t kMaxDigits = 14;

}  // namespace

std::string SourceText(std::string current, std::uint8_t source) {
  switch (source) {
    case 1:
      return "Teclado";
    case 2:
      return "Lector 1";
    case 3:
      return "Lector 2";
    case 4:
      return "Sensor Torniquete";
    default:
      return current;
  }
}

std::string_view KindSuffix(std::uint8_t kind) {
  switch (kind) {
    case 0:
      return " Entrada";
    case 1:
      return " Sa\xED"
             "da";
    case '#':
      return " usando #";
    case '*':
      return " usando *";
    default:
      return {};
  }
}

std::string DigitsText(std::span<const std::uint8_t> slots) {
  std::string digits;
  for (const std::uint8_t slot : slots) {
    if (slot == event_record::kEmptySlot) continue;
    digits += std::to_string(slot);
    if (digits.size() > kMaxDigits) digits.resize(kMaxDigits);
  }
  return digits;
}

DecodedEvent DecodeEvent(std::string currentSource, const Global::Buffer& record) {
  std::string source = SourceText(std::move(currentSource), record[event_record::kSource]);
  source += KindSuffix(record[event_record::kKind]);
  const auto slots = std::span<const std::uint8_t>(record).subspan(event_record::kFirstSlot,
                                                                   event_record::kSlotCount);
  return {std::move(source), DigitsText(slots)};
}
