// The comparison must never pass a difference that DIFFERENCES.md does not
// list, nor replays that went out of step or stopped early.
#include "ResultComparison.h"

#include <gtest/gtest.h>

namespace {

using profile_compare::Compare;
using profile_compare::ListedTags;

const std::string kOurs =
    "# case 1\nF\ta.ini\tx\n= 1 bytes\nR\ta.ini\ts\tk\n= 1 |v|\n"
    "# case 2: utf8-mark-accents\nR\tb.ini\ts\tk\n= 2 |\\xc3\\xa9|\n"
    "R\tb.ini\t\\s\tk\n= 5 |ERROR|\n";

TEST(ResultComparison, OnlyListedTagsExcuseADifference) {
  const std::string platform =
      "# case 1\nF\ta.ini\tx\n= 1 bytes\nR\ta.ini\ts\tk\n= 1 |w|\n"
      "# case 2: utf8-mark-accents\nR\tb.ini\ts\tk\n= 1 |\\xe9|\n"
      "R\tb.ini\t\\s\tk\n= 1 |v|\n";
  const auto tags = ListedTags("intro\n- `utf8-mark-accents`: words\n- `empty-section-name`: x\n");
  ASSERT_EQ(tags, (std::vector<std::string>{"utf8-mark-accents", "empty-section-name"}));

  const auto all = Compare(kOurs, platform, tags);
  EXPECT_EQ(all.operations, 4);
  EXPECT_EQ(all.knownTags, (std::vector<std::string>{"utf8-mark-accents", "empty-section-name"}));
  ASSERT_EQ(all.unexpected.size(), 1u);
  EXPECT_NE(all.unexpected[0].find("= 1 |w|"), std::string::npos) << all.unexpected[0];

  EXPECT_EQ(Compare(kOurs, platform, {}).unexpected.size(), 3u);
}

TEST(ResultComparison, RepliesOutOfStepOrCutShortAreUnexpected) {
  EXPECT_FALSE(Compare(kOurs, "# case 1\nF\ta.ini\tx\n= 1 bytes\n", {}).unexpected.empty());
  EXPECT_FALSE(Compare(kOurs, "F\tother.ini\tx\n= 1 bytes\n", {}).unexpected.empty());
  EXPECT_TRUE(Compare(kOurs, kOurs, {}).unexpected.empty());
}

}  // namespace
