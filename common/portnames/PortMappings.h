// The lasting COM port mappings that kavro2k-ports keeps and the library reads:
// a small text file in the user's configuration folder, one mapping a line,
//
//     COMn DEVICE [PROTOCOL [NAME=VALUE ...]]
//     COMn ENDPOINT [network-ms=MS] [tls-ca=FILE] [PROTOCOL [NAME=VALUE ...]]
//     COMn trace FILE
//
// DEVICE an absolute path without spaces (a stable name under
// /dev/serial/by-id where the device has one). ENDPOINT a serial device server,
// rfc2217://HOST:PORT or tcp://HOST:PORT (NetworkEndpoint.h); network-ms the time
// (0..5000 ms) the network adds to a reply; tls-ca the CA file, in the mappings
// file's own folder, that the server's certificate must be signed by: the
// connection is TLS then, else clear text. PROTOCOL (osdp, or kavro, the
// library's own, which is also what no PROTOCOL means) and its settings name the wire
// protocol spoken on that port. A trace line, of a COM number mapped or not, names the
// file (an absolute path without spaces) the library records that port's traffic in
// whenever it opens it; files written before trace lines existed read as ever. Blank
// lines and lines starting with # are comments. The file is private to its
// user and is ignored when anyone else may change it.
//
// A mapping may hold a key (scbk=HEX), so the file's text, its lines and the key are
// held in secret::Text, which wipes them when they go.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/portnames/WireProtocol.h"
#include "common/secret/Text.h"

namespace kavro::ports {

constexpr int kFirstPort = 1;
constexpr int kLastPort = 255;

struct PortMapping {
  int number = 0;      // n of COMn
  std::string device;  // absolute path, or a network endpoint
  WireProtocol protocol = WireProtocol::Kavro;
  std::vector<std::string> settings;  // the protocol's NAME=VALUE settings but the key
  // The value of the scbk= setting as written (not checked to be a key; empty for scbk=
  // alone); nullopt when there is none.
  std::optional<secret::Text> key;
  // A network endpoint's: the time its network adds to a reply (unset: the default), and
  // the file name of its TLS CA in the mappings folder ("" for clear text).
  std::optional<int> networkMs;
  std::string tlsCa;
};

// "3" or "COM3" (any case) as 3; nullopt for anything else or outside 1..255.
std::optional<int> ParsePortNumber(std::string_view text);

// Whether `device` can be written as a mapping's DEVICE: absolute, no spaces
// or control characters.
bool IsStorableDevice(std::string_view device);
// A trace file a mappings line can hold: an absolute path as IsStorableDevice takes it, or on
// Windows one from a drive ("C:\Users\...", the mappings file written by hand there).
bool IsStorableTraceFile(std::string_view file);

// The reply allowance of a network mapping that states none, in milliseconds.
constexpr int kDefaultNetworkMs = 40;
constexpr std::string_view kNetworkMsSetting = "network-ms=";
constexpr std::string_view kTlsCaSetting = "tls-ca=";
// The setting of an OSDP mapping that holds the readers' secure channel base key.
constexpr std::string_view kKeySetting = "scbk=";

// Whether `name` can be a mapping's tls-ca: a plain file name, no folder, no spaces.
bool IsStorableCaName(std::string_view name);

// The word of a trace line, and the lasting trace of a COM number.
constexpr std::string_view kTraceWord = "trace";
struct PortTrace {
  int number = 0;    // n of COMn
  std::string file;  // absolute, as IsStorableTraceFile takes it
};

// The file as its lines, so that a rewrite keeps comments and lines it cannot
// read. For a COM number mapped twice, the first line holds.
class MappingsText {
 public:
  static MappingsText Parse(std::string_view text);
  secret::Text Format() const;

  std::vector<std::reference_wrapper<const PortMapping>> Mappings() const;  // by line order
  const PortMapping* Find(int number) const;  // nullptr when `number` is not mapped
  // "line 4: ..." for each line that is neither a mapping nor a comment, or
  // that maps a COM number mapped above it.
  const std::vector<std::string>& Problems() const { return problems_; }

  // Puts `mapping` in the place of its number's mapping (or at the end); the mapping it
  // took the place of.
  std::optional<PortMapping> Set(PortMapping mapping);
  // Removes every line that maps `number`; false when there was none.
  bool Remove(int number);

  // The trace file of COMn, nullptr when it is not traced; for a COM number traced twice the
  // first line holds.
  const std::string* TraceFile(int number) const;
  std::vector<PortTrace> Traces() const;  // by line order
  // Puts the trace line of `trace.number` in the place of its old one (or at the end); the
  // file it named.
  std::optional<std::string> SetTrace(PortTrace trace);
  // Removes every trace line of `number`; false when there was none.
  bool RemoveTrace(int number);

 private:
  struct Line {
    secret::Text text;
    std::optional<PortMapping> mapping;
    std::optional<PortTrace> trace;
  };
  // Starts a new file with the lines that tell its format.
  void AddHeaderIfEmpty();
  std::vector<Line> lines_;
  std::vector<std::string> problems_;
};

// $XDG_CONFIG_HOME/kavro2k/ports (when absolute), else ~/.config/kavro2k/ports; on Windows
// %APPDATA%\kavro2k\ports. "" when there is no home.
std::string MappingsPath();

struct LoadedMappings {
  enum class State { Missing, Read, Ignored };
  State state = State::Missing;
  std::string problem;  // why it was ignored: "<path> may be written by others"
  MappingsText text;
  // Others may read the file (kavro2k-ports writes it for its user alone): a key in it is
  // no secret any more, and is not taken.
  bool othersMayRead = false;
};

// Reads the file if it, and the folder holding it, are the user's own and
// writable by nobody else.
LoadedMappings LoadMappings(const std::string& path);

// Replaces the file with `text` so that a crash leaves the old file or the new
// one, readable and writable by the user alone; creates its folder (mode 0700)
// where it is missing. False with `error` set when the write is refused.
bool SaveMappings(const std::string& path, const MappingsText& text, std::string& error);
// The same for any file kept beside the mappings (a network mapping's CA).
bool SavePrivateFile(const std::string& path, std::string_view bytes, std::string& error);

// What the mappings file says of COMn, when it is usable: its mapping (a key in a file that
// others may read left out: an empty key, as scbk= with no key) and its trace file.
struct LastingPort {
  std::optional<PortMapping> mapping;
  std::string traceFile;  // "" when not traced
  // Why the mappings were not taken ("<path> may be written by others"), "" when they were.
  std::string problem;
};
LastingPort LastingPortOf(int number);

}  // namespace kavro::ports
