// Any bytes as the settings file: every read fits the buffer it is given
// (any size from 1 to 2048, any default), the keys the console reads come
// back within bounds, and writing one key changes that key and no other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "console/settings/NumberCheck.h"
#include "console/settings/ProfileText.h"

namespace {

struct Key {
  const char* section;
  const char* key;
};

constexpr Key kKeys[] = {
    {"INICIO", "Kavro"},  {"PUERTOS", "Puerto"},  {"PUERTOS", "Velocidad"},
    {"INICIO", "byte0"},  {"MSG", "padrao1"},     {"MSG", "temp1"},
    {"MSG", "fechahora"}, {"ENTRADAS", "ebyte4"}, {"", "k"},
};

constexpr std::string_view kValues[] = {
    "1", "   Denegado     ", "\"q\"", "", "a=b", "\xe9\xff", "x\r\n[MSG]\r\ntemp1=injected",
};

// Defaults that have tripped profile readers: empty quotes, a lone quote,
// trailing blanks, blanks only, none at all.
constexpr std::optional<std::string_view> kDefaults[] = {
    std::nullopt, "", "\"\"", "\"", "'x'", "d  ", "   ", "ERROR",
};

std::string Read(std::string_view text, const Key& key) {
  return settings::profile::GetString(text, key.section, key.key, "ERROR",
                                      settings::profile::kValueBufferSize);
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string before[std::size(kKeys)];
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    before[i] = Read(text, kKeys[i]);
    Check(before[i].size() < settings::profile::kValueBufferSize);
    settings::Valida_Numero(before[i]);
  }
  settings::profile::GetSectionLines(text, "MSG");

  // The caller's buffer size and default come from the input's ends.
  const std::size_t bufferSize = 1 + (size >= 2 ? data[0] | data[1] << 8 : size) % 2048;
  const auto fallback = kDefaults[(size > 0 ? data[size - 1] : 0) % std::size(kDefaults)];
  for (const Key& key : kKeys) {
    Check(settings::profile::GetString(text, key.section, key.key, fallback, bufferSize).size() <
          bufferSize);
    Check(
        settings::profile::GetString(text, key.section, std::nullopt, fallback, bufferSize).size() <
        bufferSize);
  }
  Check(
      settings::profile::GetString(text, std::nullopt, std::nullopt, fallback, bufferSize).size() <
      bufferSize);

  const std::size_t which = size % std::size(kKeys);
  const std::string_view value = kValues[size % std::size(kValues)];
  const std::string after =
      settings::profile::SetString(text, kKeys[which].section, kKeys[which].key, value);
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    if (i != which) Check(Read(after, kKeys[i]) == before[i]);
  }
  // The value reads back as the profile reading gives it: up to a line
  // break, trimmed, without enclosing quotes.
  const std::string_view firstLine = value.substr(0, value.find_first_of("\r\n"));
  Check(Read(after, kKeys[which]) ==
        settings::profile::GetString("[s]\r\nk=" + std::string(firstLine) + "\r\n", "s", "k",
                                     "ERROR", settings::profile::kValueBufferSize));
  return 0;
}
