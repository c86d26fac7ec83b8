#include "PortProtocol.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "PortName.h"
#include "osdp/KeyText.h"
#ifndef _WIN32
#include "ports/TrustedFile.h"
#endif

namespace kavro::k2k {
namespace {

void WipeText(std::string& secret) {
  osdp::Wipe({reinterpret_cast<std::uint8_t*>(secret.data()), secret.size()});
}

// What the key file holds; nullopt when it cannot be read, or on POSIX when it is not the
// user's own or others may read or change it (the same rule kavro2k-ports applies).
std::optional<std::string> KeyFileText(const char* path) {
#ifdef _WIN32
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  std::string secret = text.str();
  if (file.good() || file.eof()) return secret;
  WipeText(secret);
  return std::nullopt;
#else
  // A key is 32 hex digits; a larger file is no key.
  ports::TrustedFile file = ports::ReadTrustedFile(path, ports::PathKind::SecretFile, 256);
  if (file.state != ports::TrustedFile::State::Read) return std::nullopt;
  return std::move(file.bytes);
#endif
}

// The key the file `path` holds; valid false when it cannot be taken as one.
void ReadKeyFile(const char* path, PortProtocol& choice) {
  std::optional<std::string> secret = KeyFileText(path);
  choice.scbk = secret ? osdp::ParseKey(*secret) : std::nullopt;
  choice.valid = choice.scbk.has_value();
  if (secret) WipeText(*secret);
}

// The mapping's scbk=HEX setting, when it has one; valid false when it is not a key.
void TakeMappingKey(std::vector<std::string>& settings, PortProtocol& choice) {
  constexpr std::string_view kKey = "scbk=";
  for (std::string& setting : settings) {
    if (setting.rfind(kKey, 0) == 0) {
      choice.scbk = osdp::ParseKey(setting.substr(kKey.size()));
      choice.valid = choice.scbk.has_value();
    }
    WipeText(setting);
  }
}

}  // namespace

PortProtocol ChooseProtocol(int port) {
  PortProtocol choice;
  PortName name = ResolvePort(port);
  const char* protocol = std::getenv("KAVRO2K_PROTOCOL");
  if (protocol != nullptr && *protocol != '\0') {
    choice.osdp = std::string(protocol) == "osdp";
  } else {
    choice.osdp = name.protocol == "osdp";
  }
  if (choice.osdp) {
    const char* keyFile = std::getenv("KAVRO2K_OSDP_SCBK_FILE");
    if (keyFile != nullptr && *keyFile != '\0') {
      ReadKeyFile(keyFile, choice);
    } else if (name.protocol == "osdp") {
      TakeMappingKey(name.settings, choice);
    }
  }
  for (std::string& setting : name.settings) WipeText(setting);
  return choice;
}

}  // namespace kavro::k2k
