#ifndef KAVRO_TESTS_KAVRO2K_LIBRARY_FIXTURE_H
#define KAVRO_TESTS_KAVRO2K_LIBRARY_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "FakeTerminal.h"
#include "common/protocol/Commands.h"
#include "common/protocol/EventRecord.h"
#include "kavro2k.h"

namespace kavro::test {

// A private port folder (KAVRO2K_PORTS) with terminals 1, 2 and 3 behind COM1,
// opened at 115200 bit/s.
class LibraryTest : public ::testing::Test {
 protected:
  static constexpr int kPort = 1;
  static constexpr int kSpeed = 115200;

  void SetUp() override {
    char pattern[] = "/tmp/kavro2k-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    setenv("KAVRO2K_PORTS", folder_.c_str(), 1);
    // The fake terminal answers from a thread of this process, which a loaded machine may
    // leave unscheduled for longer than a real terminal's 150 ms. These tests check what
    // the calls answer, not when (the time limits are tested on the line model), so the
    // window is wide enough that a late thread is never a lost reply.
    setenv("KAVRO2K_REPLY_WINDOW_MS", "600", 1);
    terminal_ = std::make_unique<FakeTerminal>(folder_, kPort, std::set<std::uint8_t>{1, 2, 3});
    ASSERT_EQ(InicializaCom(kPort, kSpeed) & 0xFF, 1);
  }

  void TearDown() override {
    FinalizaCom();
    terminal_.reset();
    std::filesystem::remove_all(folder_);
    unsetenv("KAVRO2K_PORTS");
    unsetenv("KAVRO2K_REPLY_WINDOW_MS");
  }

  std::int32_t Send(std::int32_t terminal, std::int32_t command, std::int32_t length = 0) {
    return Envia_Dados(terminal, block_.data(), command, length, 0);
  }
  std::int32_t Poll(std::int32_t terminal) {
    return Recebe_Dados(terminal, block_.data(), protocol::kPollCommand, protocol::kEventRecordSize,
                        0);
  }

  std::string folder_;
  std::unique_ptr<FakeTerminal> terminal_;
  std::array<std::uint8_t, 100> block_{};
};

}  // namespace kavro::test

#endif
