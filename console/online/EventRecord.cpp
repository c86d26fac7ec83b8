/*
 * Turns the raw bytes of an event record into a source label and a digit string.
 */
#include "console/online/EventRecord.h"

#include <cstddef>

#include "kavro2k.h"

namespace {

constexpr std::size_t kMaxDigits = 14;

}  // namespace

std::string SourceText(std::string current, std::uint8_t source) {
  switch (source) {
    case K2K_SOURCE_KEYPAD:
      return "Teclado";
    case K2K_SOURCE_READER1:
      return "Lector 1";
    case K2K_SOURCE_READER2:
      return "Lector 2";
    case K2K_SOURCE_TURNSTILE:
      return "Sensor Torniquete";
    default:
      // The current label already holds its kind: after "Lector 1 Entrada", an unknown source with
      // the star kind gives "Lector 1 Entrada usando *".
      return current;
  }
}

std::string_view KindSuffix(std::uint8_t kind) {
  switch (kind) {
    case K2K_KIND_ENTRY:
      return " Entrada";
    case K2K_KIND_EXIT:
      // The literal is split because a hex escape takes every hex digit after it, and 'd' and 'a'
      // would join \xED.
      return " Sa\xED"
             "da";
    case K2K_KIND_HASH:
      return " usando #";
    case K2K_KIND_STAR:
      return " usando *";
    default:
      return {};
  }
}

std::string DigitsText(std::span<const std::uint8_t> slots) {
  std::string digits;
  for (const std::uint8_t slot : slots) {
    if (slot == K2K_RECORD_EMPTY_SLOT) continue;
    // A slot is not limited to one digit: the value 12 adds two characters, and the cut can fall
    // between them.
    digits += std::to_string(slot);
    if (digits.size() > kMaxDigits) digits.resize(kMaxDigits);
  }
  return digits;
}

DecodedEvent DecodeEvent(std::string currentSource, const Global::Buffer& record) {
  std::string source = SourceText(std::move(currentSource), record[K2K_RECORD_SOURCE]);
  source += KindSuffix(record[K2K_RECORD_KIND]);
  const auto slots =
      std::span<const std::uint8_t>(record).subspan(K2K_RECORD_FIRST_DIGIT, K2K_RECORD_DIGITS);
  return {std::move(source), DigitsText(slots)};
}
