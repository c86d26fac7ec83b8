/*
 * Turns trace records into lines of text, one per record, plus a line for each request that got no
 * answer in time. ShowTrace loads the file, ShowTraceBytes feeds PcapngReader's records to
 * TraceText::Take in file order, and Finish closes the waits still open. Each port keeps its own
 * name, wait and secure channel follower across records, so a packet is shown in the light of
 * those before it on the same port. Errors go to `err` and make the return value 1.
 */
#include "common/trace/TraceText.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/protocol/Timing.h"
#include "common/trace/FrameText.h"

namespace kavro::trace {
namespace {

// The standard's reply delay: a reader answers within 200 ms.
constexpr std::uint64_t kOsdpReplyWindowUs = 200'000;
constexpr std::uint64_t kKavroReplyWindowUs =
    static_cast<std::uint64_t>(protocol::kDefaultReplyWindow.count());
// A trace larger than this is not one the library wrote (it starts again at its cap).
constexpr std::uintmax_t kLargestTrace = 1024u * 1024u * 1024u;

// A comment or a port's name as it may be shown on a terminal: control characters escaped.
std::string Printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // unsigned, they pass through, so UTF-8 text survives. ESC comes out as \x1b.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

// Each text is three characters wide to keep the columns aligned. A direction value of 3, which
// the two flag bits can hold, also ends up as "--".
const char* DirectionText(Direction direction) {
  switch (direction) {
    case Direction::Outbound:
      return "out";
    case Direction::Inbound:
      return "in ";
    case Direction::Unknown:
      break;
  }
  return "-- ";
}

}  // namespace

TraceText::Port& TraceText::PortOf(const TraceRecord& record,
                                   const std::vector<TraceInterface>& interfaces) {
  // Keyed by section as well, because interface numbers start again in each section. An entry with
  // an empty name is a new one.
  Port& port = ports_[{record.section, record.interface}];
  if (port.name.empty()) {
    port.name =
        record.interface < interfaces.size() ? Printable(interfaces[record.interface].name) : "?";
    // Each port gets its own follower, since session keys and MAC chains belong to one line.
    port.follower = std::make_unique<SecureChannelFollower>(scbk_);
  }
  return port;
}

void TraceText::WriteTime(std::uint64_t timeUs) {
  // Times are shown from the first record on, in milliseconds with three decimals: 1234567
  // microseconds later reads 1234.567. A record stamped before the first shows as 0.
  const std::uint64_t since = timeUs >= startUs_ ? timeUs - startUs_ : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%10llu.%03llu", static_cast<unsigned long long>(since / 1000),
                static_cast<unsigned long long>(since % 1000));
  out_ << text;
}

void TraceText::NoAnswersBefore(std::uint64_t timeUs) {
  for (auto& [key, port] : ports_) {
    // A record exactly at the deadline still leaves the wait open. For an OSDP request at 1000000
    // the deadline is 1200000, and only a record from 1200001 on brings the line out.
    if (!port.waiting || port.requestUs + port.windowUs >= timeUs) continue;
    port.waiting = false;
    // Stamped with the deadline, not with the time of the record that revealed it.
    WriteTime(port.requestUs + port.windowUs);
    out_ << "  " << port.name << "  --   no answer within " << port.windowUs / 1000 << " ms\n";
  }
}

void TraceText::Finish() {
  // The largest time lets the open waits run out, so a request at the very end of the trace is
  // reported too.
  NoAnswersBefore(UINT64_MAX);
}

void TraceText::Take(const TraceRecord& record, const std::vector<TraceInterface>& interfaces) {
  if (!started_) {
    started_ = true;
    startUs_ = record.timeUs;
  }
  // Runs before this record is written or can end a wait, so an answer that comes late appears
  // below the "no answer" line for its request.
  NoAnswersBefore(record.timeUs);
  Port& port = PortOf(record, interfaces);
  WriteTime(record.timeUs);
  out_ << "  " << port.name << "  " << DirectionText(record.direction) << "  ";
  const bool ours =
      record.interface < interfaces.size() && interfaces[record.interface].linkType == kLinkType;
  std::string line;
  bool frame = false;
  Protocol protocol = Protocol::Kavro;
  if (!ours) {
    line = "packet of link type " + std::to_string(interfaces[record.interface].linkType) + ": " +
           Hex(record.bytes);
  } else if (record.bytes.empty()) {
    line = "record without its kind byte";
  } else if (record.bytes[0] == kEventRecord) {
    line = "event    " + Printable(record.comment);
  } else {
    const std::uint8_t kind = record.bytes[0];
    const auto bytes = std::span(record.bytes).subspan(1);
    // The low four bits give the protocol and bit 4 says that no frame was formed: 0x12 is noise
    // on an OSDP line.
    const std::uint8_t protocolCode = kind & kProtocolMask;
    FrameText text;
    std::string note;
    if (protocolCode == static_cast<std::uint8_t>(Protocol::Kavro)) {
      text = DescribeKavro(bytes);
      line = "kavro2k  ";
    } else if (protocolCode == static_cast<std::uint8_t>(Protocol::Osdp)) {
      protocol = Protocol::Osdp;
      const OsdpParts parts = SplitOsdp(bytes);
      // The follower has to see the port's OSDP records in order, because each MAC depends on the
      // one before.
      SecureChannelFollower::Seen seen = port.follower->Take(bytes, parts);
      text = DescribeOsdp(parts, seen.data);
      // Bytes that could not be split are shown raw.
      if (!parts.valid) text.data.assign(bytes.begin(), bytes.end());
      note = seen.note;
      line = "osdp     ";
    } else {
      text.name = "bytes of an unknown kind " + std::to_string(kind);
      text.data.assign(bytes.begin(), bytes.end());
    }
    // Only a sound, addressed frame counts as a request; noise and damaged packets start no wait.
    frame = (kind & kNoFrameBit) == 0 && text.problems.empty() && !text.address.empty();
    if (!text.address.empty()) line += "addr " + text.address + "  ";
    line += text.name;
    if (!text.fields.empty()) line += "  " + text.fields;
    if (!text.data.empty()) line += "  data " + Hex(text.data);
    if ((kind & kNoFrameBit) != 0) line += "  [formed no frame]";
    if (!text.problems.empty()) line += "  [" + text.problems + "]";
    if (!note.empty()) line += "  (" + note + ")";
    if (!record.comment.empty()) line += "  -- " + Printable(record.comment);
  }
  out_ << line << '\n';
  // Any inbound record ends the wait, even noise or a damaged frame: the line was not silent.
  if (record.direction == Direction::Inbound) port.waiting = false;
  // A new request replaces one still waiting, so a port has one deadline at a time.
  if (frame && record.direction == Direction::Outbound) {
    port.waiting = true;
    port.requestUs = record.timeUs;
    port.windowUs = protocol == Protocol::Osdp ? kOsdpReplyWindowUs : kKavroReplyWindowUs;
  }
}

int ShowTraceBytes(std::span<const std::uint8_t> file, const std::string& name,
                   const secret::Key* scbk, std::ostream& out, std::ostream& err) {
  PcapngReader reader(file);
  TraceText text(out, scbk);
  while (const std::optional<TraceRecord> record = reader.Next()) {
    // The interface list is passed with each record because a new section replaces it.
    text.Take(*record, reader.interfaces());
  }
  // Comes before the error message, so the waits of the records read are closed even when the
  // trace is damaged.
  text.Finish();
  if (!reader.problem().empty()) {
    err << name << ": " << reader.problem() << "; every record before it is shown\n";
    return 1;
  }
  return 0;
}

int ShowTrace(const std::string& path, const secret::Key* scbk, std::ostream& out,
              std::ostream& err) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << path << ": cannot be read\n";
    return 1;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // Checked before the buffer is allocated; a failed tellg gives -1 and is refused here too.
  if (size < 0 || static_cast<std::uintmax_t>(size) > kLargestTrace) {
    err << path << ": not a trace the library wrote (larger than " << kLargestTrace / (1024 * 1024)
        << " MB)\n";
    return 1;
  }
  in.seekg(0);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  // Also catches a file that gave fewer bytes than its size promised.
  if (!in) {
    err << path << ": cannot be read\n";
    return 1;
  }
  // Needs its own check, because the reader treats zero bytes as a plain end of file and reports
  // no problem.
  if (bytes.empty()) {
    err << path << ": empty, not a trace\n";
    return 1;
  }
  return ShowTraceBytes(bytes, path, scbk, out, err);
}

}  // namespace kavro::trace
