#include "PortProtocol.h"

#include "osdp/KeyText.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kavro::k2k {

PortProtocol ChooseProtocol(int /*port*/) {
  PortProtocol choice;
  const char* protocol = std::getenv("KAVRO2K_PROTOCOL");
  choice.osdp = protocol != nullptr && std::string(protocol) == "osdp";
  if (!choice.osdp) return choice;
  const char* keyFile = std::getenv("KAVRO2K_OSDP_SCBK_FILE");
  if (keyFile == nullptr || *keyFile == '\0') return choice;
  std::ifstream file(keyFile, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  choice.scbk = osdp::ParseKey(text.str());
  choice.valid = file.good() || file.eof() ? choice.scbk.has_value() : false;
  std::string secret = text.str();
  osdp::Wipe({reinterpret_cast<std::uint8_t*>(secret.data()), secret.size()});
  return choice;
}

}  // namespace kavro::k2k
