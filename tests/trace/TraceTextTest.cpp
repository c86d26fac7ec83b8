// A trace as text: one line a record with its port, direction, protocol, address and name;
// a damaged frame marked; a request left unanswered past the reply window; the OSDP secure
// channel decrypted with its key and shown as on the wire without it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/secret/Key.h"
#include "common/trace/Pcapng.h"
#include "common/trace/TraceText.h"
#include "tests/trace/SessionTrace.h"

namespace kavro::trace {
namespace {

using Bytes = std::vector<std::uint8_t>;

class SessionText : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kavro-trace-text-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/session.pcapng";
    testing::WriteSessionTrace(path_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Show(const secret::Key* key, int expected = 0) {
    std::ostringstream out, err;
    EXPECT_EQ(ShowTrace(path_, key, out, err), expected) << err.str();
    error_ = err.str();
    return out.str();
  }
  Bytes File() const {
    std::ifstream in(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }

  std::string folder_, path_, error_;
};

TEST_F(SessionText, OneLineARecordWithItsPortDirectionAndName) {
  const std::string text = Show(nullptr);
  // clang-format off
  const char* expected[] = {
    "         0.000  COM3  --   event    opened COM3: /dev/pts/7 (link COM3), 19200 bit/s 8N1\n",
    "         1.000  COM3  out  kavro2k  addr 1  RESET  seq 0 reset  data 5a ff\n",
    "        10.000  COM3  in   kavro2k  addr 1  RESET ACK  seq 0  data 5a\n",
    "        12.000  COM3  out  kavro2k  addr 1  short beep (8)  seq 0\n",
    "        50.000  COM3  out  kavro2k  addr 2  poll (207)  seq 1\n",
    "        80.000  COM3  in   kavro2k  addr 2  EVENT  seq 1  data 01 30 30 30 31 32 33 34 35 36 37 38 39 30 31 00",
    "        93.000  COM3  in   kavro2k  addr 1  ACK  seq 0  [formed no frame]  [bad CRC (sent 63d2, computed 6388)]\n",
    "        94.000  COM3  in   kavro2k  bytes that are no frame  data 00 ff 13  [formed no frame]\n",
    "       144.000  COM3  out  kavro2k  addr 3  short beep (8)  seq 0\n"
    "       294.000  COM3  --   no answer within 150 ms\n"
    "       544.000  COM3  --   event    no answer from terminal 3 within 150 ms\n",
    "       554.000  COM4  out  osdp     addr 0  osdp_POLL (0x60)  seq 0\n"
    "       566.000  COM4  in   osdp     addr 0  osdp_ACK (0x40)  seq 0\n",
    "       588.000  COM4  out  osdp     addr 0  osdp_CHLNG (0x76)  seq 2 SCS_11 [01]  data b0 b1",
    "       653.000  COM4  --   event    closed COM4\n",
  };
  // clang-format on
  for (const char* line : expected) EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 28);  // 27 records, 1 no answer
}

TEST_F(SessionText, WithoutTheKeyTheSecureChannelShowsAsOnTheWire) {
  const std::string text = Show(nullptr);
  EXPECT_NE(text.find("osdp_RAW (0x50)  seq 1 SCS_18  data 76 8a 86 ff"), std::string::npos)
      << text;
  EXPECT_NE(text.find("(encrypted: no key given)"), std::string::npos);
  EXPECT_EQ(text.find("00 01 1a 00 bc 61 4e 40"), std::string::npos);
}

TEST_F(SessionText, WithTheKeyItsMessagesAreDecrypted) {
  const secret::Key key = testing::SessionKey();
  const std::string text = Show(&key);
  EXPECT_NE(text.find("osdp_RMAC_I (0x78)  seq 3 SCS_14 [01]"), std::string::npos) << text;
  EXPECT_NE(text.find("(secure channel up)"), std::string::npos);
  EXPECT_NE(text.find("osdp_RAW (0x50)  seq 1 SCS_18  data 00 01 1a 00 bc 61 4e 40  (decrypted)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("osdp_BUZ (0x6a)  seq 2 SCS_17  data 00 02 05 00 01  (decrypted)"),
            std::string::npos);
  EXPECT_EQ(text.find("MAC does not match"), std::string::npos);
}

TEST_F(SessionText, AnotherKeyIsSaidNotToMatch) {
  const secret::Key other(secret::KeyBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  const std::string text = Show(&other);
  EXPECT_NE(text.find("(the reader's cryptogram does not match the key given)"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("(decrypted)"), std::string::npos);
}

TEST_F(SessionText, TheTraceNeverHoldsTheKey) {
  const Bytes file = File();
  const secret::Key key = testing::SessionKey();
  const auto& bytes = key.bytes();
  EXPECT_EQ(std::search(file.begin(), file.end(), bytes.begin(), bytes.end()), file.end());
  std::string hex;
  for (const std::uint8_t byte : bytes) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[byte >> 4];
    hex += digits[byte & 0xF];
  }
  std::string text(file.begin(), file.end());
  std::transform(text.begin(), text.end(), text.begin(), ::tolower);
  EXPECT_EQ(text.find(hex), std::string::npos);
}

TEST_F(SessionText, ACutTraceShowsEveryRecordBeforeTheCutAndSaysWhere) {
  Bytes file = File();
  file.resize(file.size() - 10);
  std::ofstream(path_, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string text = Show(nullptr, 1);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 27);
  EXPECT_NE(error_.find(path_ + ": block at offset "), std::string::npos) << error_;
  EXPECT_NE(error_.find("is cut short"), std::string::npos) << error_;
}

TEST(TraceText, WhatCannotBeReadIsSaid) {
  std::ostringstream out, err;
  EXPECT_EQ(ShowTrace("/nonexistent/trace.pcapng", nullptr, out, err), 1);
  EXPECT_EQ(err.str(), "/nonexistent/trace.pcapng: cannot be read\n");
  err.str("");
  EXPECT_EQ(ShowTraceBytes(Bytes{1, 2, 3}, "x", nullptr, out, err), 1);
  EXPECT_NE(err.str().find("x: block at offset 0: the file ends inside a block's header"),
            std::string::npos)
      << err.str();
}

TEST(TraceText, ControlCharactersInACommentAreShownEscaped) {
  Bytes file = SectionHeaderBlock("test");
  const auto append = [&file](const Bytes& block) {
    file.insert(file.end(), block.begin(), block.end());
  };
  append(InterfaceBlock("COM\x1b[2J", ""));
  append(PacketBlock(0, 5, Direction::Unknown, kEventRecord, {}, "bad\x1b]0;title\x07 name"));
  append(PacketBlock(0, 6, Direction::Inbound, 0x07, Bytes{0x01}, ""));
  append(PacketBlock(0, 7, Direction::Inbound, FrameKind(Protocol::Osdp, false), Bytes{0x53}, ""));
  std::ostringstream out, err;
  EXPECT_EQ(ShowTraceBytes(file, "t", nullptr, out, err), 0) << err.str();
  EXPECT_EQ(out.str(),
            "         0.000  COM\\x1b[2J  --   event    bad\\x1b]0;title\\x07 name\n"
            "         0.001  COM\\x1b[2J  in   bytes of an unknown kind 7  data 01\n"
            "         0.002  COM\\x1b[2J  in   osdp     bytes that are no packet  data 53  "
            "[no OSDP packet]\n");
}

}  // namespace
}  // namespace kavro::trace
