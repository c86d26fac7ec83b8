#include <gtest/gtest.h>
TEST(Placeholder, B) {}
