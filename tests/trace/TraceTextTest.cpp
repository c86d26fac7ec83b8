#include <gtest/gtest.h>
TEST(Placeholder, C) {}
