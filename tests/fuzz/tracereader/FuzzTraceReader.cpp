// Feeds any bytes to the trace reader and its text, without and with a key: no crash, the
// reader ends with a problem or at the end of the file, and every record it hands out lies
// inside the file it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "common/secret/Key.h"
#include "common/trace/PcapngReader.h"
#include "common/trace/TraceText.h"

using namespace kavro::trace;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> file(data, size);
  PcapngReader reader(file);
  std::size_t records = 0;
  while (const auto record = reader.Next()) {
    if (record->bytes.size() > size || record->comment.size() > size) std::abort();
    if (record->interface >= reader.interfaces().size()) std::abort();
    ++records;
  }
  if (records > size / 32 + 1) std::abort();  // an Enhanced Packet Block is at least 32 bytes

  const kavro::secret::Key key(kavro::secret::KeyBytes{0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
                                                       0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B,
                                                       0x3C, 0x3D, 0x3E, 0x3F});
  for (const kavro::secret::Key* scbk : {static_cast<const kavro::secret::Key*>(nullptr), &key}) {
    std::ostringstream out, err;
    const int status = ShowTraceBytes(file, "fuzz", scbk, out, err);
    if (status != (reader.problem().empty() ? 0 : 1)) std::abort();
  }
  return 0;
}
