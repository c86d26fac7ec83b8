// A trace as text, one line a record, for people without Wireshark:
//
//   time since the trace's first record (ms), port, direction, protocol, address,
//   command or reply by name, its sequence and security block, its data in hex, and what is
//   wrong with it (a bad check character); an event's reason in words; a request the
//   terminal did not answer within the reply window gets a "no answer" line of its own.
//
// With the OSDP secure channel base key, the data of a secure channel's packets is shown
// decrypted; without it, as it was on the wire.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "common/secret/Key.h"
#include "common/trace/PcapngReader.h"
#include "common/trace/SecureChannelFollower.h"

namespace kavro::trace {

class TraceText {
 public:
  // `scbk` may be null; it must outlive this.
  TraceText(std::ostream& out, const secret::Key* scbk) : out_(out), scbk_(scbk) {}

  // Writes the record's line (and a "no answer" line before it when one is due).
  void Take(const TraceRecord& record, const std::vector<TraceInterface>& interfaces);
  // Writes the "no answer" lines still due at the end of the trace.
  void Finish();

 private:
  struct Port {
    std::string name;
    bool waiting = false;  // a request is on the line and no reply has come
    std::uint64_t requestUs = 0;
    std::uint64_t windowUs = 0;
    std::unique_ptr<SecureChannelFollower> follower;
  };
  using PortKey = std::pair<std::size_t, std::uint32_t>;  // section, interface

  void NoAnswersBefore(std::uint64_t timeUs);
  void WriteTime(std::uint64_t timeUs);
  Port& PortOf(const TraceRecord& record, const std::vector<TraceInterface>& interfaces);

  std::ostream& out_;
  const secret::Key* scbk_;
  bool started_ = false;
  std::uint64_t startUs_ = 0;
  std::map<PortKey, Port> ports_;
};

// Reads the trace at `path` and writes it as text to `out`; a file that cannot be read, or
// damage in it, is said on `err` after the records before the damage. 0 when the whole file
// was read, 1 otherwise.
int ShowTrace(const std::string& path, const secret::Key* scbk, std::ostream& out,
              std::ostream& err);

// The same over bytes already in memory; `name` is how messages call them.
int ShowTraceBytes(std::span<const std::uint8_t> file, const std::string& name,
                   const secret::Key* scbk, std::ostream& out, std::ostream& err);

}  // namespace kavro::trace
