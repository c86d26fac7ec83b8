// Event records come from the line: any 100 bytes, after any label.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/online/EventRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Global::Buffer record{};
  const std::size_t recordSize = size < record.size() ? size : record.size();
  if (recordSize > 0) std::memcpy(record.data(), data, recordSize);
  const std::string label(reinterpret_cast<const char*>(data) + recordSize, size - recordSize);

  const DecodedEvent event = DecodeEvent(label, record);

  if (event.digits.size() > 14) __builtin_trap();
  for (const char c : event.digits) {
    if (c < '0' || c > '9') __builtin_trap();
  }
  // The label is replaced by a known source or keeps the old text in front.
  if (record[0] < 1 || record[0] > 4) {
    if (event.source.compare(0, label.size(), label) != 0) __builtin_trap();
  }
  if (event.source.size() > label.size() + 32) __builtin_trap();
  return 0;
}
