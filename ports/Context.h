// What every command of kavro2k-ports works with: the setting, where it writes, and the
// helpers they share (the COM number given, the mappings file read and written, where a
// runtime link or a mapping ends).
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "common/portnames/KeyInput.h"
#include "common/portnames/PortMappings.h"
#include "common/secret/Text.h"
#include "ports/PortsCommand.h"

namespace kavro::ports {

// Every message of the command starts so.
inline constexpr std::string_view kName = "kavro2k-ports: ";

std::string ComName(int number);

class Context {
 public:
  Context(const CommandSetting& setting, std::ostream& out, std::ostream& err)
      : setting(setting), out(out), err(err) {}

  // Says `problem` and how to get help; kExitUsage.
  int UsageError(const std::string& problem);
  // "3" or "COM3"; nullopt once it has said why `text` is not a COM number.
  std::optional<int> PortNumber(const std::string& text);
  // The mappings, or nullopt once it has said why they cannot be used.
  std::optional<MappingsText> ReadMappings();
  bool WriteMappings(const MappingsText& text);
  // The key `option` names, read (from standard input for --scbk -) and checked to be 32
  // hex digits, in `key`; false once it has said why it cannot be had, never with the key.
  // True and no key without a key option.
  bool TakeKey(KeyOption option, std::optional<secret::Text>& key);
  // The folder of the mappings file, where the files kept beside it lie.
  std::string MappingsFolder() const;

  // The runtime link COMn, "" when there is none.
  std::string RuntimeLink(int number) const;
  // Where a mapping ends, as a system path; "" when not present.
  std::string DeviceOf(const std::string& path) const { return setting.tree.Resolve(path); }
  // Where a runtime link (a path outside the system tree) ends.
  std::string LinkDevice(const std::string& link) const;
  // "yes", or "no: " and why the user may not open the device `node`.
  std::string AccessOf(const std::string& node) const;

  const CommandSetting& setting;
  std::ostream& out;
  std::ostream& err;
  bool mappingsReadable = false;  // others may read the mappings file that was read
};

}  // namespace kavro::ports
