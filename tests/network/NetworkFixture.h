// What every network test needs: a folder of its own, a mappings file the library reads
// (XDG_CONFIG_HOME pointing into that folder), and the library closed at the end.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "kavro2k.h"

inline constexpr std::int32_t kPoll = 207, kRecordSize = 22;
using Block = std::array<std::uint8_t, 100>;

inline std::int32_t Send(std::int32_t terminal, std::int32_t command, std::int32_t length = 0) {
  Block block{};
  return Envia_Dados(terminal, block.data(), command, length, 0);
}

class NetworkTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The mappings file holds `line` alone.
  void Map(const std::string& line);
  // The CA file COMn's mapping names (tls-ca=COMn-ca.pem), a copy of `ca`.
  void TrustCa(int com, const std::string& ca);
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  std::string mappings_;
};
