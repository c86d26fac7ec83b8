// A test suite that drives the Windows client under Wine: one client for the whole suite
// (Wine starts once), each test failing at once when Wine could not run it, and the port
// closed after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "LineClient.h"
#include "WinePrefix.h"

class WineClientTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    client_ = new LineClient(WineClientCommand());
    ready_ = client_->ReadLine(kWineStart) == kClientReady;
  }
  static void TearDownTestSuite() {
    delete client_;
    client_ = nullptr;
    WaitForWineToEnd();
  }
  void SetUp() override {
    ASSERT_TRUE(ready_) << "Wine did not run the kavro2k client (" << KAVRO_WINE_CLIENT
                        << "); it printed: \"" << client_->Transcript() << "\"";
  }
  void TearDown() override {
    if (ready_) {
      EXPECT_EQ(Call("close"), "1");
    }
  }

  static std::string Call(const std::string& line) { return client_->Call(line); }

  static inline LineClient* client_ = nullptr;
  static inline bool ready_ = false;
};
