#include "online/EventRecord.h"

#include <cstddef>

namespace {

constexpr std::uint8_t kEmptySlot = 255;
constexpr std::size_t kMaxDigits = 14;
constexpr std::size_t kFirstSlot = 2;
constexpr std::size_t kSlotCount = 20;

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
    if (slot == kEmptySlot) continue;
    digits += std::to_string(slot);
    if (digits.size() > kMaxDigits) digits.resize(kMaxDigits);
  }
  return digits;
}

DecodedEvent DecodeEvent(std::string currentSource, const Global::Buffer& record) {
  std::string source = SourceText(std::move(currentSource), record[0]);
  source += KindSuffix(record[1]);
  return {std::move(source),
          DigitsText(std::span<const std::uint8_t>(record).subspan(kFirstSlot, kSlotCount))};
}
