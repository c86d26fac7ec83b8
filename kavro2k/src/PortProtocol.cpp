#include "PortProtocol.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kavro::k2k {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<osdp::Key> ParseKey(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  if (first == std::string::npos || last - first + 1 != 32) return std::nullopt;
  osdp::Key key{};
  for (std::size_t i = 0; i < key.size(); ++i) {
    const int high = HexValue(text[first + 2 * i]), low = HexValue(text[first + 2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    key[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return key;
}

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
  choice.scbk = ParseKey(text.str());
  choice.valid = file.good() || file.eof() ? choice.scbk.has_value() : false;
  std::string secret = text.str();
  osdp::Wipe({reinterpret_cast<std::uint8_t*>(secret.data()), secret.size()});
  return choice;
}

}  // namespace kavro::k2k
