/*
 * Writes each command's values into fixed offsets of the caller's block. Bytes a layout does not
 * name keep what they held, so leftovers from an earlier command would stay in the block.
 */
#include "console/link/CommandData.h"

#include <cstddef>

namespace {

constexpr std::size_t kLineLength = 16;
constexpr char kDateMarker = static_cast<char>(254);

// Higher bits are dropped without an error: 300 is stored as 44 and -1 as 255.
std::uint8_t LowByte(std::int32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

void StoreLine(Global::Buffer& buffer, std::size_t offset, std::string line) {
  line.resize(kLineLength, ' ');
  for (std::size_t i = 0; i < kLineLength; ++i) {
    buffer[offset + i] = static_cast<std::uint8_t>(line[i]);
  }
}

}  // namespace

void Monta_Mensagem(Global::Buffer& buffer, std::string line1, std::string line2,
                    std::int32_t time) {
  StoreLine(buffer, 0, std::move(line1));
  StoreLine(buffer, kLineLength, std::move(line2));
  buffer[2 * kLineLength] = LowByte(time);
}

// The marker uses one of the 16 columns, so Monta_Mensagem keeps only the first 15 characters of
// line1.
std::string WithDateMarker(std::string line1) {
  return kDateMarker + line1;
}

// Bytes 9 to 13, 15 and 16 are not written here.
void StoreGeneralConfig(Global::Buffer& buffer, const GeneralConfig& config) {
  buffer[0] = LowByte(config.mode);
  buffer[1] = 1;
  buffer[2] = 8;
  buffer[3] = 8;
  buffer[4] = LowByte(config.time);
  buffer[5] = LowByte(config.time);
  buffer[6] = LowByte(config.reader);
  buffer[7] = 3;
  buffer[8] = 3;
  buffer[14] = LowByte(config.digits);
  buffer[17] = 1;
}

void StoreInputConfig(Global::Buffer& buffer, const InputConfig& values) {
  for (std::size_t i = 0; i < values.size(); ++i) buffer[i] = LowByte(values[i]);
}
