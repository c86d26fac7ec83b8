#include <gtest/gtest.h>

#include <string>

#include "console/settings/NumberCheck.h"

namespace {

struct NumberCase {
  std::string text;
  bool isNumber;
};

TEST(ValidaNumero, AcceptsDigitsWithDotsCommasAndMinusSignsOnly) {
  const NumberCase cases[] = {
      {"12", true},   {"-3", true},     {"1.5", true},
      {"1,0", true},  {"--7", true},    {"-7-", true},
      {"0", true},    {"", false},      {"-", false},
      {".,-", false}, {"ERROR", false}, {"12a", false},
      {" 12", false}, {"12 ", false},   {"+1", false},
      {"$10", false}, {"\xb9", false},  {std::string("1\0", 2), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings::Valida_Numero(c.text), c.isNumber) << '"' << c.text << '"';
  }
}

}  // namespace
