// The simulator serving a serial device it is given (--device): the slave of a
// pseudo-terminal here, with the test at the master as the line's far end.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Simulator.h"
#include "common/protocol/Frame.h"

namespace kavro::sim {
namespace {

class Recorder : public SimulatorListener {
 public:
  void OnLine(const std::string& line) override { lines.push_back(line); }
  void OnChanged(std::uint8_t) override {}
  void OnError(const std::string& message) override { errors.push_back(message); }
  void OnLineOpenChanged(bool) override {}
  std::vector<std::string> lines;
  std::vector<std::string> errors;
};

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 2000) == 1;
}

class DeviceLineTest : public testing::Test {
 protected:
  void SetUp() override {
    far_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far_, 0);
    ASSERT_EQ(grantpt(far_), 0);
    ASSERT_EQ(unlockpt(far_), 0);
    device_ = ptsname(far_);
    // A port folder of the test's own, to see that nothing is published in it.
    char folder[] = "/tmp/kavro-sim-device-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    setenv("KAVRO2K_PORTS", folder, 1);
  }
  void TearDown() override {
    if (far_ >= 0) close(far_);
    std::filesystem::remove_all(folder_);
  }

  int far_ = -1;
  std::string device_;
  std::string folder_;
  Recorder recorder_;
};

TEST_F(DeviceLineTest, AnswersOnTheDeviceRawAtItsSpeedAndPublishesNoLink) {
  SimulatorOptions options;
  options.device = device_;
  options.deviceSpeed = 1200;
  Simulator simulator(options, recorder_);
  ASSERT_TRUE(simulator.OpenLine());
  ASSERT_EQ(recorder_.lines.size(), 1u);
  EXPECT_EQ(recorder_.lines[0], "serving " + device_ + " speed 1200 terminals 1");
  EXPECT_TRUE(std::filesystem::is_empty(folder_));

  termios mode{};
  ASSERT_EQ(tcgetattr(far_, &mode), 0);
  EXPECT_EQ(cfgetospeed(&mode), B1200);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);

  // A beep: with the device in canonical mode or echoing, no reply (or the request) would
  // come back.
  std::array<std::uint8_t, protocol::kMaxFrame> request{};
  const std::size_t size = protocol::EncodeFrame(protocol::MakeRequest(1, 8, {}, false), request);
  ASSERT_EQ(write(far_, request.data(), size), static_cast<ssize_t>(size));
  ASSERT_TRUE(Readable(simulator.lineFd()));
  ASSERT_TRUE(simulator.ReadLine(Clock::now()));
  ASSERT_TRUE(Readable(far_));
  std::uint8_t reply[protocol::kMaxFrame];
  const ssize_t n = read(far_, reply, sizeof reply);
  protocol::FrameDecoder decoder;
  auto result = protocol::FrameDecoder::Result::NeedMore;
  for (ssize_t i = 0; i < n && result == protocol::FrameDecoder::Result::NeedMore; ++i) {
    result = decoder.Push(reply[i]);
  }
  ASSERT_EQ(result, protocol::FrameDecoder::Result::Complete);
  EXPECT_TRUE(decoder.frame().isReply());
  EXPECT_EQ(decoder.frame().kind(), protocol::ReplyKind::Ack);
  EXPECT_EQ(recorder_.lines.back(), "T1 beep");

  EXPECT_EQ(simulator.Execute(ShowState{}, Clock::now()), "");
  EXPECT_EQ(recorder_.lines[recorder_.lines.size() - 2], "line open " + device_ + " speed 1200");
  simulator.CloseLine();
  EXPECT_EQ(recorder_.lines.back(), "closed " + device_);
  EXPECT_TRUE(recorder_.errors.empty());
}

TEST_F(DeviceLineTest, SaysWhyADeviceCannotBeServed) {
  for (const std::string& path : {folder_ + "/missing", std::string("/dev/null")}) {
    SimulatorOptions options;
    options.device = path;
    Simulator simulator(options, recorder_);
    EXPECT_FALSE(simulator.OpenLine()) << path;
    EXPECT_EQ(simulator.lineFd(), -1);
  }
  ASSERT_EQ(recorder_.errors.size(), 2u);
  EXPECT_EQ(recorder_.errors[0].rfind(folder_ + "/missing: open: ", 0), 0u) << recorder_.errors[0];
  EXPECT_EQ(recorder_.errors[1].rfind("/dev/null: not a serial device: ", 0), 0u)
      << recorder_.errors[1];
  EXPECT_TRUE(recorder_.lines.empty());
}

}  // namespace
}  // namespace kavro::sim
