#include "EventRecord.h"

namespace kavro::sim {

namespace {

std::string Digits(const EventRecord& record) {
  std::string text;
  for (std::size_t i = protocol::kFirstDigitSlot; i < record.size(); ++i) {
    if (record[i] == kEmptySlot) continue;
    if (record[i] <= 9) {
      text += static_cast<char>('0' + record[i]);
    } else {
      text += '?';
    }
  }
  return text;
}

std::string KindWord(std::uint8_t kind) {
  switch (static_cast<EventKind>(kind)) {
    case EventKind::Entry:
      return "entry";
    case EventKind::Exit:
      return "exit";
    case EventKind::Hash:
      return "#";
    case EventKind::Star:
      return "*";
  }
  return "kind" + std::to_string(kind);
}

}  // namespace

std::string DescribeEvent(const EventRecord& record) {
  const std::string kind = KindWord(record[protocol::kEventKindByte]);
  const std::string digits = Digits(record);
  auto withDigits = [&digits](std::string words) {
    return digits.empty() ? words : words + " " + digits;
  };
  switch (static_cast<EventSource>(record[protocol::kEventSourceByte])) {
    case EventSource::Keypad:
      return withDigits("key " + kind);
    case EventSource::Reader1:
      return withDigits("card reader1 " + kind);
    case EventSource::Reader2:
      return withDigits("card reader2 " + kind);
    case EventSource::Turnstile:
      return withDigits("turnstile " + kind);
  }
  return withDigits("source" + std::to_string(record[protocol::kEventSourceByte]) + " " + kind);
}

}  // namespace kavro::sim
