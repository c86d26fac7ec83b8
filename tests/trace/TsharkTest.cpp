// Debian's tshark with our dissector reads a session's trace as it was written: field by
// field for every frame, a damaged frame's check character bad, every event's comment.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/trace/SessionTrace.h"
#include "tests/trace/TsharkFields.h"
#include "trace/TraceFile.h"

namespace kavro::trace::testing {
namespace {

class TsharkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kavro-trace-tshark-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/session.pcapng";
    sent_ = WriteSessionTrace(path_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // tshark's fields of every packet, one row a packet.
  std::vector<Row> Fields(const std::vector<std::string>& fields) {
    std::string problem;
    std::vector<Row> rows = TsharkFields(path_, fields, folder_, problem);
    EXPECT_EQ(problem, "");
    return rows;
  }

  // tshark's whole text (-V) of the trace.
  std::string Verbose() {
    setenv("HOME", folder_.c_str(), 1);
    const std::string command = std::string(KAVRO_TSHARK) +
                                " -n -V -X lua_script:" + KAVRO_DISSECTOR + " -r " + path_ +
                                " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char chunk[4096];
    std::size_t n = 0;
    while (pipe && (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    if (pipe) pclose(pipe);
    return text;
  }

  std::string folder_, path_;
  std::vector<Sent> sent_;
};

TEST_F(TsharkTest, EveryKavroFrameDecodesAsSent) {
  const auto rows =
      Fields({"kavro2k.address", "kavro2k.command", "kavro2k.reply.kind", "kavro2k.sequence",
              "kavro2k.reset", "kavro2k.name", "kavro2k.checksum.status", "kavro2k_trace.kind"});
  ASSERT_EQ(rows.size(), sent_.size());
  int frames = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Sent& sent = sent_[i];
    if (sent.kind != Sent::Kind::Kavro || sent.address == 0) continue;  // events, noise
    ++frames;
    const auto& row = rows[i];
    ASSERT_EQ(row.size(), 8u) << "packet " << i + 1;
    SCOPED_TRACE("packet " + std::to_string(i + 1) + ": " + sent.name);
    EXPECT_EQ(row[0], std::to_string(sent.address));
    EXPECT_EQ(
        row[sent.outbound ? 1 : 2], sent.outbound ? std::to_string(sent.code) : "0x" + [&] {
          char hex[8];
          std::snprintf(hex, sizeof hex, "%02x", sent.code);
          return std::string(hex);
        }());
    EXPECT_EQ(row[3], std::to_string(sent.sequence));
    EXPECT_EQ(row[4], sent.outbound ? (sent.reset ? "1" : "0") : "0");
    EXPECT_EQ(row[5], sent.name);
    EXPECT_EQ(row[6], sent.checksumGood ? "1" : "0");
    EXPECT_EQ(row[7], sent.formedNoFrame ? "0x11" : "0x01");
  }
  EXPECT_EQ(frames, 11);
}

TEST_F(TsharkTest, EveryOsdpPacketDecodesAsSent) {
  const auto rows = Fields({"osdp.address", "osdp.reply", "osdp.code", "osdp.sequence", "osdp.name",
                            "osdp.checksum.status"});
  ASSERT_EQ(rows.size(), sent_.size());
  int packets = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Sent& sent = sent_[i];
    if (sent.kind != Sent::Kind::Osdp) continue;
    ++packets;
    const auto& row = rows[i];
    ASSERT_EQ(row.size(), 6u) << "packet " << i + 1;
    SCOPED_TRACE("packet " + std::to_string(i + 1));
    EXPECT_EQ(row[0], std::to_string(sent.address));
    EXPECT_EQ(row[1], sent.outbound ? "0" : "1");
    char code[8];
    std::snprintf(code, sizeof code, "0x%02x", sent.code);
    EXPECT_EQ(row[2], code);
    EXPECT_EQ(row[3], std::to_string(sent.sequence));
    EXPECT_EQ(row[4].rfind("osdp_", 0), 0u) << row[4];
    EXPECT_EQ(row[5], "1");
  }
  EXPECT_EQ(packets, 12);
}

TEST_F(TsharkTest, EventsAndTheirReasonsAreComments) {
  const auto rows = Fields({"frame.comment", "kavro2k_trace.kind", "frame.interface_name"});
  ASSERT_EQ(rows.size(), sent_.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (sent_[i].kind != Sent::Kind::Event) continue;
    ASSERT_GE(rows[i].size(), 3u);
    EXPECT_EQ(rows[i][0], sent_[i].comment);
    EXPECT_EQ(rows[i][1], "0x00");
  }
  EXPECT_EQ(rows.front()[2], "COM3");
  EXPECT_EQ(rows.back()[2], "COM4");
}

TEST_F(TsharkTest, DirectionIsEachPacketsOwn) {
  const auto flags = Fields({"frame.packet_flags_direction"});
  ASSERT_EQ(flags.size(), sent_.size());
  for (std::size_t i = 0; i < flags.size(); ++i) {
    if (sent_[i].kind == Sent::Kind::Event || sent_[i].address == 0) continue;
    ASSERT_FALSE(flags[i].empty());
    // epb_flags bits 0-1: 1 inbound, 2 outbound.
    EXPECT_EQ(std::stoul(flags[i][0], nullptr, 16), sent_[i].outbound ? 2u : 1u)
        << "packet " << i + 1;
  }
}

// Records no scanner would cut, and packets damaged every way, each read without a Lua
// error; a damaged check character is bad.
TEST_F(TsharkTest, DamagedRecordsAreShownAsDamaged) {
  using kavro::k2k::trace::TraceFile;
  std::filesystem::remove(path_);
  std::string problem;
  auto file = TraceFile::Open(path_, problem);
  ASSERT_NE(file, nullptr) << problem;
  const auto port = file->OpenInterface("COM9", "");
  using Bytes = std::vector<std::uint8_t>;
  const Bytes kavroFrames[] = {
      {},                                                // nothing at all
      {0xA5},                                            // a start marker alone
      {0xA5, 0x01, 0x00, 0x08, 0x05, 0x00, 0x00},        // a length its bytes do not bear
      {0xA5, 0x01, 0x00, 0x08, 0xFF, 0x00, 0x00, 0x00},  // a length past any frame
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07},  // no start marker
  };
  std::uint64_t time = 1;
  for (const Bytes& bytes : kavroFrames) {
    file->Frame(port, Direction::Inbound, Protocol::Kavro, bytes, ++time);
  }
  const Bytes osdpPackets[] = {
      {0x53, 0x80, 0x07, 0x00, 0x0C, 0x40, 0x00},              // CRC flagged, a byte short of it
      {0x53, 0x80, 0x09, 0x00, 0x08, 0x40, 0x15, 0x00, 0x00},  // a security block too long
      {0x53, 0x80, 0x0A, 0x00, 0x0C, 0x02, 0x16, 0x40, 0x00, 0x00},  // no room for the MAC
      {0x53, 0x80, 0x07, 0x00, 0x00, 0x40, 0x00},  // an 8-bit checksum that is wrong
      {0x53, 0x80, 0xFF, 0xFF, 0x00, 0x40, 0x00},  // LEN past the packet
  };
  for (const Bytes& bytes : osdpPackets) {
    file->Frame(port, Direction::Inbound, Protocol::Osdp, bytes, ++time);
  }
  file->Unframed(port, Direction::Inbound, Protocol::Osdp, Bytes{0x53, 0x00}, ++time);
  file.reset();
  const std::string text = Verbose();
  EXPECT_EQ(text.find("Lua Error"), std::string::npos) << text;
  EXPECT_EQ(text.find("Malformed Packet"), std::string::npos) << text;  // an exception
  EXPECT_NE(text.find("Length 5 in a frame of 7 bytes"), std::string::npos) << text;
  EXPECT_NE(text.find("The security block does not fit"), std::string::npos);
  EXPECT_NE(text.find("No room for the MAC"), std::string::npos);
  EXPECT_NE(text.find("Check character status: Bad (0)"), std::string::npos);
  EXPECT_NE(text.find("Length 65535 in a packet of 7 bytes"), std::string::npos);
  const auto rows = Fields({"osdp.checksum.status"});
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(rows[8][0], "0");
}

}  // namespace
}  // namespace kavro::trace::testing
