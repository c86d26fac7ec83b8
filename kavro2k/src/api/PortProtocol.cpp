#include "PortProtocol.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PortName.h"
#include "common/portnames/TrustedFile.h"
#include "common/secret/HexKey.h"
#include "common/secret/Text.h"

namespace kavro::k2k {
namespace {

// A key is 32 hex digits; a larger file is no key.
constexpr std::size_t kMaxKeyFile = 256;

// What the key file holds; nullopt when it cannot be read, or when it is not the user's own
// or others may read or change it (the same rule kavro2k-ports applies).
std::optional<secret::Text> KeyFileText(const std::string& path, std::string& problem) {
  ports::TrustedFile file = ports::ReadTrustedFile(path, ports::PathKind::SecretFile, kMaxKeyFile);
  if (file.state != ports::TrustedFile::State::Read) {
    problem = file.problem.empty() ? path + " is not there" : file.problem;
    return std::nullopt;
  }
  return std::move(file.bytes);
}

// The key the file `path` holds; valid false when it cannot be taken as one.
void ReadKeyFile(const std::string& path, PortProtocol& choice) {
  std::string problem;
  const std::optional<secret::Text> text = KeyFileText(path, problem);
  choice.scbk = text ? secret::ParseHexKey(text->view()) : std::nullopt;
  choice.valid = choice.scbk.has_value();
  if (!choice.valid) {
    choice.problem =
        "the key file (KAVRO2K_OSDP_SCBK_FILE) is not taken: " +
        (problem.empty() ? path + " holds no key of 32 hex digits" : problem);
  }
}

// The mapping's scbk=HEX setting, when it has one; valid false when it is not a key.
void TakeMappingKey(const std::optional<secret::Text>& key, PortProtocol& choice) {
  if (!key) return;
  choice.scbk = secret::ParseHexKey(key->view());
  choice.valid = choice.scbk.has_value();
  // An empty key is one the mappings file let others read (PortMappings.h).
  if (!choice.valid) {
    choice.problem = key->size() == 0
                         ? "the mapping's key is not taken: others may read the mappings file"
                         : "the mapping's key is not a key of 32 hex digits";
  }
}

}  // namespace

PortProtocol ChooseProtocol(const PortName& name) {
  PortProtocol choice;
  const char* protocol = std::getenv("KAVRO2K_PROTOCOL");
  if (protocol != nullptr && *protocol != '\0') {
    choice.osdp = std::string(protocol) == "osdp";
  } else {
    choice.osdp = name.protocol == ports::WireProtocol::Osdp;
  }
  if (choice.osdp) {
    if (const std::string keyFile = PathFromEnvironment("KAVRO2K_OSDP_SCBK_FILE");
        !keyFile.empty()) {
      ReadKeyFile(keyFile, choice);
    } else if (name.protocol == ports::WireProtocol::Osdp) {
      TakeMappingKey(name.key, choice);
    }
  }
  return choice;
}

}  // namespace kavro::k2k
