#include "ports/PortsCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "common/portnames/CaFile.h"
#include "common/portnames/KeyInput.h"
#include "common/portnames/NetworkEndpoint.h"
#include "common/portnames/PortFolder.h"
#include "common/portnames/PortMappings.h"
#include "common/secret/HexKey.h"
#include "common/secret/Text.h"

namespace kavro::ports {
namespace {

constexpr std::string_view kUsage = R"(Usage:
  kavro2k-ports               list the serial ports present and the COM port mappings
  kavro2k-ports map N DEVICE [--osdp [--scbk - | --scbk-file FILE]]
                              map COMn (N from 1 to 255, or COM1 to COM255) to DEVICE
  kavro2k-ports map N rfc2217://HOST:PORT|tcp://HOST:PORT [--osdp ...] [--network-ms MS]
                [--tls --ca FILE]
                              map COMn to a serial device server on the network
  kavro2k-ports unmap N       remove the mapping of COMn
  kavro2k-ports --help        show this text
  kavro2k-ports --version     show the version

DEVICE is a path (/dev/ttyUSB0, /dev/serial/by-id/...) or a name under /dev
(ttyUSB0). A mapping names the device by its stable name under /dev/serial/by-id
where it has one, so that it follows the adapter across reboots, replugging and
USB sockets. Mappings are kept in $XDG_CONFIG_HOME/kavro2k/ports (by default
~/.config/kavro2k/ports), readable and writable by you alone; a file or folder
that anyone else may change is ignored, by this command and by the library, and
from a file that others may read the library takes no key.

A serial device server is reached by RFC 2217 (rfc2217://: the library sets the
server's port to the speed InicializaCom is given) or by a raw TCP socket (tcp://:
set the server's port to that speed yourself). HOST is a name (looked up at each
open) or an address, an IPv6 address in brackets: tcp://[fd00::7]:4001.

Options of map:
  --network-ms MS     with a server: how much later than a local line the network
                      makes a reply, 0 to 5000 ms (default 40), added to the time the
                      library waits for each reply
  --tls --ca FILE     with a server: connect through TLS 1.2 or later, and only to a
                      server whose certificate the CA certificate in FILE (PEM) signed
                      for HOST; FILE is copied beside the mappings. Without --tls the
                      line's bytes, card numbers too, cross the network in clear text
  --osdp              COMn speaks OSDP to standard readers, not the Kavro terminals'
                      protocol
  --scbk -            with --osdp: read the readers' secure channel base key, 32 hex
                      digits (16 bytes), from standard input (typed unseen on a terminal);
                      it is kept in the mappings file and never shown
  --scbk-file FILE    with --osdp: read the key from FILE, which must be yours and
                      readable by you alone (chmod 600 FILE)
  --scbk HEX          with --osdp: the key itself; every user of the computer can read it
                      in the process list, so prefer --scbk - or --scbk-file

The kavro2k library opens COMn as the first of: the link COMn in $KAVRO2K_PORTS,
else in $XDG_RUNTIME_DIR/kavro2k, else in /tmp/kavro2k-<uid> (where the simulator
publishes its lines); the mapping of COMn made here; /dev/ttyS{n-1}.

Exit codes:
  0  done
  1  the mappings file cannot be read, trusted or written
  2  wrong arguments, N outside 1..255, a key that is not 32 hex digits, or a key
     file that is missing or that others may read or change
  3  map: DEVICE does not exist, or is not a serial port
  4  list: a mapping names a device that is not present

Environment: KAVRO2K_OSDP_SCBK_FILE, when set, names the key file the library takes
for every OSDP port before a mapping's key; the listing says when it cannot be used.
KAVRO2K_SYSROOT, when set, is a folder read in place of / for /sys and /dev (for tests).
)";

constexpr std::string_view kName = "kavro2k-ports: ";

std::string ComName(int number) {
  return "COM" + std::to_string(number);
}

// A mapping's protocol as the listing shows it: its name, and whether a key is set (never
// the key).
std::string ProtocolText(const PortMapping& mapping) {
  if (mapping.protocol.empty()) return {};
  return mapping.protocol + (mapping.key ? ", secure channel key set" : "");
}

// How a network mapping reaches its server, as the listing shows it.
std::string NetworkText(const PortMapping& mapping) {
  std::string text = mapping.tlsCa.empty()
                         ? "(network, clear text: card numbers cross the network unencrypted"
                         : "(network, TLS, certificate checked against " + mapping.tlsCa;
  return text + "; replies allowed " +
         std::to_string(mapping.networkMs.value_or(kDefaultNetworkMs)) + " ms more)";
}

// A map command's network options.
struct NetworkOptions {
  std::optional<int> networkMs;
  bool tls = false;
  std::string caFile;
  bool given() const { return networkMs || tls || !caFile.empty(); }
};

std::optional<int> ParseNetworkMs(const std::string& text) {
  if (text.empty() || text.size() > 4 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int ms = std::stoi(text);
  return ms <= kMaxNetworkMs ? std::optional<int>(ms) : std::nullopt;
}

// Whether `bytes` hold at least one PEM certificate and nothing that is not text.
bool LooksLikePemCertificate(const std::string& bytes) {
  return bytes.find("-----BEGIN CERTIFICATE-----") != std::string::npos &&
         bytes.find("-----END CERTIFICATE-----") != std::string::npos &&
         std::none_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

class Command {
 public:
  Command(const CommandSetting& setting, std::ostream& out, std::ostream& err)
      : setting_(setting), out_(out), err_(err) {}

  int List();
  int Map(const std::string& number, const std::string& device, const std::string& protocol,
          std::optional<secret::Text> key);
  int MapNetwork(const std::string& number, const std::string& endpoint,
                 const std::string& protocol, std::optional<secret::Text> key,
                 const NetworkOptions& options);
  // map's arguments and options, in any order.
  int MapCall(Arguments args);
  int Unmap(const std::string& number);

  int UsageError(const std::string& problem) {
    err_ << kName << problem << "\nTry 'kavro2k-ports --help'.\n";
    return kExitUsage;
  }

 private:
  std::optional<int> PortNumber(const std::string& text);
  // ProtocolText, and whether the library takes the key.
  std::string ProtocolOf(const PortMapping& mapping) const;
  // The mappings, or nullopt once it has said why they cannot be used.
  std::optional<MappingsText> ReadMappings();
  bool WriteMappings(const MappingsText& text);
  // The runtime link COMn, "" when there is none.
  std::string RuntimeLink(int number) const;
  // Where a mapping ends, as a system path; "" when not present.
  std::string DeviceOf(const std::string& path) const { return setting_.tree.Resolve(path); }
  // Where a runtime link (a path outside the system tree) ends.
  std::string LinkDevice(const std::string& link) const;
  std::string AccessOf(const std::string& node) const;
  void PrintPort(const SerialPortInfo& port, const std::vector<std::string>& comNames);
  // Says why the library cannot take the key file of KAVRO2K_OSDP_SCBK_FILE, if it cannot.
  void CheckKeyFile();
  // False when a mapping names a device that is not present.
  bool PrintMappings(const std::vector<std::reference_wrapper<const PortMapping>>& mappings);

  const CommandSetting& setting_;
  std::ostream& out_;
  std::ostream& err_;
  bool mappingsReadable_ = false;  // others may read the mappings file that was read
};

std::optional<int> Command::PortNumber(const std::string& text) {
  const std::optional<int> number = ParsePortNumber(text);
  if (!number) UsageError(Quoted(text) + " is not a COM port: N is 1 to 255 (or COM1 to COM255).");
  return number;
}

std::optional<MappingsText> Command::ReadMappings() {
  const std::string& path = setting_.mappingsPath;
  if (path.empty()) {
    err_ << kName << "no home folder (HOME is not set): there is nowhere to keep mappings.\n";
    return std::nullopt;
  }
  LoadedMappings loaded = LoadMappings(path);
  mappingsReadable_ = loaded.othersMayRead;
  if (loaded.state == LoadedMappings::State::Ignored) {
    err_ << kName << "ignoring the mappings: " << loaded.problem
         << ". The library ignores them too. Make the file and its folder yours and writable by "
            "you alone (chmod 600 "
         << path << "), or remove the file.\n";
    return std::nullopt;
  }
  for (const std::string& problem : loaded.text.Problems()) {
    err_ << kName << path << ", " << problem << " (ignored)\n";
  }
  return std::move(loaded.text);
}

bool Command::WriteMappings(const MappingsText& text) {
  std::string error;
  if (SaveMappings(setting_.mappingsPath, text, error)) return true;
  err_ << kName << error << "\n";
  return false;
}

std::string Command::RuntimeLink(int number) const {
  if (setting_.runtimeFolder.empty()) return {};
  const std::string link = setting_.runtimeFolder + "/" + ComName(number);
  struct stat info {};
  return lstat(link.c_str(), &info) == 0 ? link : std::string();
}

std::string Command::LinkDevice(const std::string& link) const {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(link, error);
  if (error) return {};
  if (target.is_absolute()) return DeviceOf(target.string());
  return DeviceOf((std::filesystem::path(link).parent_path() / target).lexically_normal().string());
}

std::string Command::AccessOf(const std::string& node) const {
  struct stat info {};
  if (stat(setting_.tree.Real(node).c_str(), &info) != 0) return "no: " + node + " is not there";
  const std::string problem = AccessProblem(info, setting_.identity);
  return problem.empty() ? "yes" : "no: " + problem;
}

void Command::PrintPort(const SerialPortInfo& port, const std::vector<std::string>& comNames) {
  std::string names;
  for (const std::string& name : comNames) names += (names.empty() ? "" : ", ") + name;
  const std::string& stable = port.stableName.empty() ? port.device : port.stableName;
  out_ << port.device << "\n  COM port     "
       << (names.empty() ? "none (kavro2k-ports map N " + stable + ")" : names) << "\n";
  if (!port.stableName.empty()) out_ << "  stable name  " << port.stableName << "\n";
  if (port.usb) {
    const UsbDetails& usb = *port.usb;
    out_ << "  USB          " << usb.vendorId << ":" << usb.productId;
    if (!usb.manufacturer.empty()) out_ << " " << usb.manufacturer;
    if (!usb.product.empty()) out_ << " " << usb.product;
    if (!usb.serialNumber.empty()) out_ << ", serial number " << usb.serialNumber;
    out_ << "\n";
  }
  if (!port.driver.empty()) out_ << "  driver       " << port.driver << "\n";
  out_ << "  access       " << AccessOf(port.device) << "\n";
}

bool Command::PrintMappings(
    const std::vector<std::reference_wrapper<const PortMapping>>& mappings) {
  if (!mappings.empty()) out_ << "Lasting mappings (" << setting_.mappingsPath << "):\n";
  bool allPresent = true;
  for (const PortMapping& mapping : mappings) {
    out_ << ComName(mapping.number) << "  " << mapping.device;
    if (!mapping.protocol.empty()) out_ << " (" << ProtocolOf(mapping) << ")";
    if (NamesNetworkEndpoint(mapping.device)) {
      out_ << "  " << NetworkText(mapping);
    } else if (const std::string device = DeviceOf(mapping.device); device.empty()) {
      out_ << "  gone: not present (unplugged?); the mapping is kept";
      allPresent = false;
    } else if (device != mapping.device) {
      out_ << "  -> " << device;
    }
    if (const std::string link = RuntimeLink(mapping.number); !link.empty()) {
      out_ << "  (the runtime link " << link << " comes first)";
    }
    out_ << "\n";
  }
  return allPresent;
}

void Command::CheckKeyFile() {
  if (setting_.keyFile.empty()) return;
  std::string problem;
  const std::optional<secret::Text> text =
      ReadKeyText(KeyOption{KeyOption::From::File, {}, setting_.keyFile}, -1, "", problem);
  if (text && !secret::IsHexKey(text->view())) {
    problem = setting_.keyFile + " does not hold 32 hex digits";
  }
  if (!problem.empty()) {
    err_ << kName << "KAVRO2K_OSDP_SCBK_FILE: " << problem
         << "; the library keeps every OSDP port closed while it is set so.\n";
  }
}

std::string Command::ProtocolOf(const PortMapping& mapping) const {
  if (!mappingsReadable_ || !mapping.key) return ProtocolText(mapping);
  return ProtocolText(mapping) + ", but others may read " + setting_.mappingsPath +
         ": the library takes no key from it, and keeps the port closed (chmod 600 " +
         setting_.mappingsPath + ")";
}

int Command::List() {
  const std::vector<SerialPortInfo> ports = setting_.tree.SerialPorts();
  const std::optional<MappingsText> text = ReadMappings();
  const std::vector<std::reference_wrapper<const PortMapping>> mappings =
      text ? text->Mappings() : std::vector<std::reference_wrapper<const PortMapping>>();
  int code = text ? kExitOk : kExitMappingsUnusable;

  // The COM numbers that end at each device, the runtime links first as the library takes them.
  std::map<std::string, std::vector<std::string>> comNames;
  std::vector<std::pair<int, std::string>> links;
  for (int number = kFirstPort; number <= kLastPort; ++number) {
    const std::string link = RuntimeLink(number);
    if (link.empty()) continue;
    links.emplace_back(number, link);
    comNames[LinkDevice(link)].push_back(ComName(number) + " (runtime link)");
  }
  for (const PortMapping& mapping : mappings) {
    if (NamesNetworkEndpoint(mapping.device)) continue;
    std::string name = ComName(mapping.number);
    if (!RuntimeLink(mapping.number).empty()) name += " (not while its runtime link exists)";
    comNames[DeviceOf(mapping.device)].push_back(name);
  }

  if (ports.empty()) {
    out_ << "No serial ports found: plug the adapter in (journalctl -k tells whether the system "
            "saw it).\n";
  } else {
    out_ << "Serial ports:\n";
  }
  for (const SerialPortInfo& port : ports) {
    const std::string node = DeviceOf(port.device);
    PrintPort(port, node.empty() ? std::vector<std::string>() : comNames[node]);
  }

  if (text) {
    out_ << "\n";
    if (mappings.empty()) out_ << "No lasting mappings: kavro2k-ports map N DEVICE makes one.\n";
  }
  if (!PrintMappings(mappings) && code == kExitOk) code = kExitMappingGone;

  CheckKeyFile();

  if (!links.empty()) out_ << "\nRuntime links (" << setting_.runtimeFolder << "), taken first:\n";
  for (const auto& [number, link] : links) {
    const std::string device = LinkDevice(link);
    out_ << ComName(number) << "  -> " << (device.empty() ? "(gone)" : device) << "\n";
  }
  return code;
}

int Command::MapCall(Arguments args) {
  std::vector<std::string> operands;
  bool osdp = false;
  KeyOption keyOption;
  NetworkOptions network;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--osdp") {
      osdp = true;
    } else if (arg == "--tls") {
      network.tls = true;
    } else if (arg == "--network-ms" || arg == "--ca") {
      if (i + 1 >= args.size()) return UsageError(std::string(arg) + " needs a value.");
      const std::string value = args[++i];
      if (arg == "--ca") {
        network.caFile = value;
      } else if (!(network.networkMs = ParseNetworkMs(value))) {
        return UsageError("--network-ms takes 0 to " + std::to_string(kMaxNetworkMs) +
                          " (milliseconds), not " + Quoted(value) + ".");
      }
    } else if (IsKeyOption(arg)) {
      if (const std::string problem = TakeKeyOption(args, i, keyOption); !problem.empty()) {
        return UsageError(problem);
      }
    } else if (arg.rfind("--", 0) == 0) {
      return UsageError("unknown option " + Quoted(arg) + " for map.");
    } else {
      operands.emplace_back(arg);
    }
  }
  if (keyOption.from == KeyOption::From::CommandLine) {
    err_ << kName << KeyOnCommandLineWarning() << "\n";
  }
  if (operands.size() != 2) return UsageError("wrong number of arguments for map.");
  const bool keyed = keyOption.from != KeyOption::From::None;
  if (keyed && !osdp) return UsageError("--scbk is the key of an OSDP line: give --osdp with it.");
  std::string problem;
  const std::optional<secret::Text> text = ReadKeyText(
      std::move(keyOption), setting_.input, "Secure channel base key (32 hex digits): ", problem);
  if (keyed && !text) return UsageError(problem + ".");
  std::optional<secret::Text> key;
  if (text) {
    key.emplace(Trimmed(text->view()));
    // The key itself is never repeated back.
    if (!secret::IsHexKey(key->view())) {
      return UsageError("the key must be 32 hex digits (16 bytes).");
    }
  }
  const std::string protocol = osdp ? "osdp" : "";
  if (NamesNetworkEndpoint(operands[1])) {
    return MapNetwork(operands[0], operands[1], protocol, std::move(key), network);
  }
  if (network.given()) {
    return UsageError(
        "--network-ms, --tls and --ca are for a serial device server "
        "(rfc2217://HOST:PORT or tcp://HOST:PORT), not a device.");
  }
  return Map(operands[0], operands[1], protocol, std::move(key));
}

int Command::Map(const std::string& number, const std::string& device, const std::string& protocol,
                 std::optional<secret::Text> key) {
  const std::optional<int> port = PortNumber(number);
  if (!port) return kExitUsage;
  const std::string path = device.empty() || device.front() == '/' ? device : "/dev/" + device;
  if (!IsStorableDevice(path)) {
    return UsageError("'" + device + "' cannot be mapped: give a device path without spaces.");
  }
  struct stat info {};
  if (lstat(setting_.tree.Real(path).c_str(), &info) != 0) {
    err_ << kName << path << ": no such device (kavro2k-ports lists the ports present).\n";
    return kExitNoSuchDevice;
  }
  const std::string node = DeviceOf(path);
  if (node.empty() || stat(setting_.tree.Real(node).c_str(), &info) != 0) {
    err_ << kName << path << " names a device that is not present (unplugged?).\n";
    return kExitNoSuchDevice;
  }
  const std::vector<SerialPortInfo> ports = setting_.tree.SerialPorts();
  const auto listed = std::find_if(ports.begin(), ports.end(), [&](const SerialPortInfo& port) {
    return DeviceOf(port.device) == node;
  });
  if (listed == ports.end() && !S_ISCHR(info.st_mode)) {
    err_ << kName << path << " is not a serial port.\n";
    return kExitNoSuchDevice;
  }

  // A stable name as given, else the device's own, else a link as given (a
  // udev rule's name), else the device node.
  std::string stored = node;
  if (path.rfind("/dev/serial/", 0) == 0) {
    stored = path;
  } else if (listed != ports.end() && !listed->stableName.empty()) {
    stored = listed->stableName;
  } else if (path != node) {
    stored = path;
  }

  std::optional<MappingsText> text = ReadMappings();
  if (!text) return kExitMappingsUnusable;
  PortMapping mapping{*port, stored, protocol, {}, std::move(key), std::nullopt, ""};
  const std::string shown = ProtocolText(mapping);
  const bool keyed = mapping.key.has_value();
  const std::optional<PortMapping> old = text->Set(std::move(mapping));
  if (!WriteMappings(*text)) return kExitMappingsUnusable;

  out_ << ComName(*port) << " -> " << stored;
  if (stored != node) out_ << " (now " << node << ")";
  if (!protocol.empty()) out_ << " (" << shown << ")";
  if (old && old->device != stored) out_ << "; it was " << old->device;
  out_ << "\n";
  if (old && !old->protocol.empty() && old->protocol != protocol) {
    out_ << "note: the protocol " << old->protocol << " of the old mapping was dropped\n";
  }
  if (old && old->key && !keyed) {
    out_ << "note: the secure channel key of the old mapping was dropped\n";
  }
  if (const std::string access = AccessOf(node); access != "yes") {
    out_ << "note: you may not open " << node << " yet: " << access.substr(4) << "\n";
  }
  if (const std::string link = RuntimeLink(*port); !link.empty()) {
    out_ << "note: while the runtime link " << link << " exists (a simulator?), " << ComName(*port)
         << " opens that\n";
  }
  for (const PortMapping& other : text->Mappings()) {
    if (other.number != *port && DeviceOf(other.device) == node) {
      out_ << "note: " << ComName(other.number) << " is mapped to the same device\n";
    }
  }
  if (stored == node && listed != ports.end() && listed->usb) {
    out_ << "note: " << node << " has no stable name; after replugging it may be another adapter\n";
  }
  return kExitOk;
}

int Command::MapNetwork(const std::string& number, const std::string& endpointText,
                        const std::string& protocol, std::optional<secret::Text> key,
                        const NetworkOptions& options) {
  const std::optional<int> port = PortNumber(number);
  if (!port) return kExitUsage;
  std::string problem;
  const std::optional<NetworkEndpoint> endpoint = ParseNetworkEndpoint(endpointText, problem);
  if (!endpoint) return UsageError(problem + ".");
  if (options.tls != !options.caFile.empty()) {
    return UsageError("--tls and --ca FILE go together: TLS is checked against that CA.");
  }
  std::string ca;
  if (options.tls) {
    const TrustedFile file = ReadCaFile(options.caFile);
    if (file.state == TrustedFile::State::Refused) {
      return UsageError(file.problem + ": the library would refuse its copy too (whoever may" +
                        " change a CA may stand in for the server).");
    }
    ca = std::string(file.bytes.view());
    if (file.state != TrustedFile::State::Read || !LooksLikePemCertificate(ca)) {
      return UsageError(Quoted(options.caFile) + " is not a readable PEM certificate file.");
    }
  }

  std::optional<MappingsText> text = ReadMappings();
  if (!text) return kExitMappingsUnusable;
  PortMapping mapping{*port,
                      FormatNetworkEndpoint(*endpoint),
                      protocol,
                      {},
                      std::move(key),
                      options.networkMs,
                      options.tls ? ComName(*port) + "-ca.pem" : ""};
  const std::string shown =
      NetworkText(mapping) + (protocol.empty() ? "" : " (" + ProtocolText(mapping) + ")");
  const std::string device = mapping.device;
  const std::string tlsCa = mapping.tlsCa;
  const bool keyed = mapping.key.has_value();
  // Put back as it was when the CA cannot be kept beside it.
  const MappingsText before = MappingsText::Parse(text->Format().view());
  const std::optional<PortMapping> old = text->Set(std::move(mapping));
  if (!WriteMappings(*text)) return kExitMappingsUnusable;
  const std::string folder = setting_.mappingsPath.substr(0, setting_.mappingsPath.rfind('/'));
  if (options.tls && !SavePrivateFile(folder + "/" + tlsCa, ca, problem)) {
    err_ << kName << problem << "\n";
    WriteMappings(before);
    return kExitMappingsUnusable;
  }

  out_ << ComName(*port) << " -> " << device << " " << shown;
  if (old && old->device != device) out_ << "; it was " << old->device;
  out_ << "\n";
  if (old && !old->protocol.empty() && old->protocol != protocol) {
    out_ << "note: the protocol " << old->protocol << " of the old mapping was dropped\n";
  }
  if (old && old->key && !keyed) {
    out_ << "note: the secure channel key of the old mapping was dropped\n";
  }
  if (!options.tls) {
    out_ << "note: clear text; with --tls --ca FILE the connection is encrypted and the "
            "server checked\n";
  }
  if (const std::string link = RuntimeLink(*port); !link.empty()) {
    out_ << "note: while the runtime link " << link << " exists (a simulator?), " << ComName(*port)
         << " opens that\n";
  }
  return kExitOk;
}

int Command::Unmap(const std::string& number) {
  const std::optional<int> port = PortNumber(number);
  if (!port) return kExitUsage;
  std::optional<MappingsText> text = ReadMappings();
  if (!text) return kExitMappingsUnusable;
  const PortMapping* old = text->Find(*port);
  if (old == nullptr) {
    out_ << ComName(*port) << " has no lasting mapping: nothing to change.\n";
    return kExitOk;
  }
  const std::string oldDevice = old->device;
  const std::string oldTlsCa = old->tlsCa;
  text->Remove(*port);
  if (!WriteMappings(*text)) return kExitMappingsUnusable;
  if (!oldTlsCa.empty()) {
    const std::string folder = setting_.mappingsPath.substr(0, setting_.mappingsPath.rfind('/'));
    std::error_code ignored;  // a copy already gone is no matter
    std::filesystem::remove(folder + "/" + oldTlsCa, ignored);
  }
  out_ << ComName(*port) << " is no longer mapped (it was " << oldDevice << ").\n";
  return kExitOk;
}

}  // namespace

CommandSetting CommandSetting::FromEnvironment() {
  const char* keyFile = std::getenv("KAVRO2K_OSDP_SCBK_FILE");
  return CommandSetting{
      SystemTree::FromEnvironment(), Identity::Current(), MappingsPath(),
      TrustedRuntimePortFolder(),    STDIN_FILENO,        keyFile != nullptr ? keyFile : ""};
}

int RunPortsCommand(Arguments args, const CommandSetting& setting, std::ostream& out,
                    std::ostream& err) {
  Command command(setting, out, err);
  // Read in place: a key given here by mistake is not copied.
  const std::string_view verb = args.empty() ? "list" : std::string_view(args.front());
  if (verb == "--help" || verb == "-h" || verb == "help") {
    out << kUsage;
    return kExitOk;
  }
  if (verb == "--version") {
    out << "kavro2k-ports " << KAVRO_VERSION << "\n";
    return kExitOk;
  }
  if (verb == "list" && args.size() <= 1) return command.List();
  if (verb == "map") return command.MapCall(args);
  if (verb == "unmap" && args.size() == 2) return command.Unmap(std::string(args[1]));
  if (verb == "unmap" || verb == "list") {
    return command.UsageError("wrong number of arguments for " + std::string(verb) + ".");
  }
  return command.UsageError("unknown command or option " + Quoted(verb) + ".");
}

}  // namespace kavro::ports
