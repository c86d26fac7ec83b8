#include "console/settings/SettingsSequences.h"

#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "console/settings/IniFile.h"
#include "console/settings/NumberCheck.h"
#include "console/settings/StoredInteger.h"

namespace settings {

std::string Dir_Config;

namespace {

enum class Check {
  Integer,  // passes the numeric check and is a 32-bit integer
  Text,     // anything but "ERROR" in any case
};

// A key of the settings file: where it stands, the value it takes when it has none
// that passes its check, and that check.
struct SettingKey {
  const char* section;
  const char* name;
  const char* defaultValue;
  Check check;
};

// In the order the load reads them; the order also lays out a new file.
constexpr SettingKey kKavro{"INICIO", "Kavro", "1", Check::Integer};
constexpr SettingKey kPuerto{"PUERTOS", "Puerto", "3", Check::Integer};
constexpr SettingKey kVelocidad{"PUERTOS", "Velocidad", "9600", Check::Integer};
constexpr SettingKey kByte0{"INICIO", "byte0", "1", Check::Integer};
constexpr SettingKey kByte4{"INICIO", "byte4", "2", Check::Integer};
constexpr SettingKey kByte6{"INICIO", "byte6", "1", Check::Integer};
constexpr SettingKey kByte14{"INICIO", "byte14", "6", Check::Integer};
constexpr SettingKey kPadrao1{"MSG", "padrao1", "", Check::Text};
constexpr SettingKey kPadrao2{"MSG", "padrao2", "Pasar la Tarjeta", Check::Text};
constexpr SettingKey kPadraoTempo{"MSG", "PadraoTempo", "255", Check::Integer};
constexpr SettingKey kTemp1{"MSG", "temp1", "     Acceso     ", Check::Text};
constexpr SettingKey kTemp2{"MSG", "temp2", "   Denegado     ", Check::Text};
constexpr SettingKey kTempTempo{"MSG", "TempTempo", "2", Check::Integer};
constexpr SettingKey kFechahora{"MSG", "fechahora", "S", Check::Text};
constexpr SettingKey kEbyte[5] = {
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

bool Acceptable(const SettingKey& key, std::string_view value) {
  if (key.check == Check::Text) return !ReadsAsError(value);
  return Valida_Numero(value) && StoredInteger(value).has_value();
}

// Reads one key; a value that fails its check is replaced by the default,
// in the result and in the file.
std::string ReadKey(const SettingKey& key) {
  std::string value = Le_Ini(Dir_Config, kSettingsBase, key.section, key.name);
  if (!Acceptable(key, value)) {
    value = key.defaultValue;
    Grava_Ini(Dir_Config, kSettingsBase, key.section, key.name, value);
  }
  return value;
}

// Only for keys whose value passed the Integer check.
std::int32_t ReadIntegerKey(const SettingKey& key) {
  return StoredInteger(ReadKey(key)).value();
}

void Write(const SettingKey& key, const std::string& value) {
  Grava_Ini(Dir_Config, kSettingsBase, key.section, key.name, value);
}

void Write(const SettingKey& key, std::int32_t value) {
  Write(key, std::to_string(value));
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
