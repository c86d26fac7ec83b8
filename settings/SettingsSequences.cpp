#include "settings/SettingsSequences.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "settings/IniFile.h"
#include "settings/NumberCheck.h"
#include "settings/StoredInteger.h"

namespace settings {

std::string Dir_Config;

namespace {

enum class Check {
  Integer,  // passes the numeric check and is a 32-bit integer
  Text,     // anything but "ERROR" in any case
};

struct KeySpec {
  const char* section;
  const char* key;
  const char* defaultValue;
  Check check;
};

// In the order the load reads them; the order also lays out a new file.
constexpr KeySpec kKavro{"INICIO", "Kavro", "1", Check::Integer};
constexpr KeySpec kPuerto{"PUERTOS", "Puerto", "3", Check::Integer};
constexpr KeySpec kVelocidad{"PUERTOS", "Velocidad", "9600", Check::Integer};
constexpr KeySpec kByte0{"INICIO", "byte0", "1", Check::Integer};
constexpr KeySpec kByte4{"INICIO", "byte4", "2", Check::Integer};
constexpr KeySpec kByte6{"INICIO", "byte6", "1", Check::Integer};
constexpr KeySpec kByte14{"INICIO", "byte14", "6", Check::Integer};
constexpr KeySpec kPadrao1{"MSG", "padrao1", "", Check::Text};
constexpr KeySpec kPadrao2{"MSG", "padrao2", "Pasar la Tarjeta", Check::Text};
constexpr KeySpec kPadraoTempo{"MSG", "PadraoTempo", "255", Check::Integer};
constexpr KeySpec kTemp1{"MSG", "temp1", "     Acceso     ", Check::Text};
constexpr KeySpec kTemp2{"MSG", "temp2", "   Denegado     ", Check::Text};
constexpr KeySpec kTempTempo{"MSG", "TempTempo", "2", Check::Integer};
constexpr KeySpec kFechahora{"MSG", "fechahora", "S", Check::Text};
constexpr KeySpec kEbyte[5] = {
    {"ENTRADAS", "ebyte0", "5", Check::Integer},  {"ENTRADAS", "ebyte1", "1", Check::Integer},
    {"ENTRADAS", "ebyte2", "7", Check::Integer},  {"ENTRADAS", "ebyte3", "6", Check::Integer},
    {"ENTRADAS", "ebyte4", "17", Check::Integer},
};

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

std::string CurrentDirectory() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Without a usable working directory, the file is still looked for
    // there by a relative name rather than at the root of the disk.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string(".") + kPathSeparator;
    buffer.resize(buffer.size() * 2);
  }
  return std::string(buffer.data()) + kPathSeparator;
}

bool ReadsAsError(std::string_view value) {
  constexpr std::string_view kError = "ERROR";
  if (value.size() != kError.size()) return false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper != kError[i]) return false;
  }
  return true;
}

bool Acceptable(const KeySpec& entry, std::string_view value) {
  if (entry.check == Check::Text) return !ReadsAsError(value);
  return Valida_Numero(value) && StoredInteger(value).has_value();
}

// Reads one key; a value that fails its check is replaced by the default,
// in the result and in the file.
std::string ReadKey(const KeySpec& entry) {
  std::string value = Le_Ini(Dir_Config, kSettingsBase, entry.section, entry.key);
  if (!Acceptable(entry, value)) {
    value = entry.defaultValue;
    Grava_Ini(Dir_Config, kSettingsBase, entry.section, entry.key, value);
  }
  return value;
}

// Only for keys whose value passed the Integer check.
std::int32_t ReadIntegerKey(const KeySpec& entry) {
  return StoredInteger(ReadKey(entry)).value();
}

void Write(const KeySpec& entry, const std::string& value) {
  Grava_Ini(Dir_Config, kSettingsBase, entry.section, entry.key, value);
}

void Write(const KeySpec& entry, std::int32_t value) {
  Write(entry, std::to_string(value));
}

}  // namespace

PageValues RunLoadSequence(LinkRefs link, const std::function<void()>& afterLinkKeys) {
  Dir_Config = CurrentDirectory();
  link.terminal = ReadIntegerKey(kKavro);
  link.port = ReadIntegerKey(kPuerto);
  link.speed = ReadIntegerKey(kVelocidad);
  if (afterLinkKeys) afterLinkKeys();

  PageValues page;
  page.byte0 = ReadIntegerKey(kByte0);
  page.byte4 = ReadIntegerKey(kByte4);
  page.byte6 = ReadIntegerKey(kByte6);
  page.byte14 = ReadIntegerKey(kByte14);
  page.padrao1 = ReadKey(kPadrao1);
  page.padrao2 = ReadKey(kPadrao2);
  page.padraoTempo = ReadKey(kPadraoTempo);
  page.temp1 = ReadKey(kTemp1);
  page.temp2 = ReadKey(kTemp2);
  page.tempTempo = ReadKey(kTempTempo);
  page.fechahora = ReadKey(kFechahora) == "S";
  for (std::size_t i = 0; i < page.ebyte.size(); ++i) page.ebyte[i] = ReadIntegerKey(kEbyte[i]);
  return page;
}

void RunSaveSequence(const PageValues& page) {
  Write(kByte0, page.byte0);
  Write(kByte4, page.byte4);
  Write(kByte6, page.byte6);
  Write(kByte14, page.byte14);
  Write(kPadrao1, page.padrao1);
  Write(kPadrao2, page.padrao2);
  Write(kPadraoTempo, page.padraoTempo);
  Write(kTemp1, page.temp1);
  Write(kTemp2, page.temp2);
  Write(kTempTempo, page.tempTempo);
  Write(kFechahora, std::string(page.fechahora ? "S" : "N"));
  for (std::size_t i = 0; i < page.ebyte.size(); ++i) Write(kEbyte[i], page.ebyte[i]);
}

void WriteLinkSettings(std::int32_t terminal, std::int32_t port, std::int32_t speed) {
  Write(kKavro, terminal);
  Write(kPuerto, port);
  Write(kVelocidad, speed);
}

}  // namespace settings
