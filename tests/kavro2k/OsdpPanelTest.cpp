// The OSDP control panel on an in-memory line to the simulator's reader model: what the
// four calls cannot show (the counters of dropped packets, the reader's state) and what the
// simulator's process cannot produce (cards with bad parity, keypad entries ended by time).
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OsdpPanel.h"
#include "OsdpReader.h"
#include "Terminal.h"
#include "kavro2k.h"
#include "osdp/Check.h"
#include "osdp/Codes.h"
#include "osdp/Packet.h"

namespace kavro::k2k {
namespace {

using Bytes = std::vector<std::uint8_t>;

class Quiet : public sim::TerminalListener {
 public:
  void OnLine(const std::string& line) override { lines.push_back(line); }
  void OnChanged(std::uint8_t) override {}
  std::vector<std::string> lines;
};

// The line: what the panel writes goes to `answer`, whose bytes come back at the next read.
class MemoryPort : public SerialPort {
 public:
  explicit MemoryPort(std::function<Bytes(const Bytes&)> answer) : answer_(std::move(answer)) {}
  IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point) override {
    const Bytes reply = answer_(Bytes(bytes.begin(), bytes.end()));
    pending_.insert(pending_.end(), reply.begin(), reply.end());
    return IoResult::Ok;
  }
  IoResult Drain(Clock::time_point) override { return IoResult::Ok; }
  IoResult Read(std::span<std::uint8_t> buffer, Clock::time_point, std::size_t& got) override {
    if (pending_.empty()) return IoResult::Timeout;  // no need to wait: nothing will come
    got = std::min(buffer.size(), pending_.size());
    std::copy_n(pending_.begin(), got, buffer.begin());
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(got));
    return IoResult::Ok;
  }
  IoResult FlushInput() override {
    pending_.clear();
    return IoResult::Ok;
  }

 private:
  std::function<Bytes(const Bytes&)> answer_;
  std::deque<std::uint8_t> pending_;
};

// A panel wired to reader 1 of the simulator's model; `damage` may change each reply.
class PanelOnMemoryLine : public testing::Test {
 protected:
  void Start(sim::OsdpReaderOptions options, OsdpSettings settings = {}) {
    reader_ = std::make_unique<sim::OsdpReader>(terminal_, options);
    panel_ = std::make_unique<OsdpPanel>(
        [this](int, std::uint32_t) {
          OpenOutcome out;
          out.result = OpenResult::Ok;
          out.port = std::make_unique<MemoryPort>([this](const Bytes& command) {
            auto reply = reader_->Handle(command, sim::Clock::now());
            Bytes bytes = reply ? *reply : Bytes{};
            if (replace) bytes = replace(bytes);
            if (damage && !bytes.empty()) damage(bytes);
            return bytes;
          });
          return out;
        },
        settings);
    ASSERT_EQ(panel_->Open(1, 115200), OpenResult::Ok);
  }
  std::int32_t Poll(Bytes& record) {
    record.assign(22, 0);
    return panel_->Receive(1, record);
  }

  Quiet listener_;
  sim::Terminal terminal_{1, listener_};
  std::unique_ptr<sim::OsdpReader> reader_;
  std::unique_ptr<OsdpPanel> panel_;
  std::function<void(Bytes&)> damage;
  std::function<Bytes(const Bytes&)> replace;
};

void FixCrc(Bytes& bytes) {
  const std::uint16_t crc = osdp::Crc16(std::span(bytes).first(bytes.size() - 2));
  bytes[bytes.size() - 2] = static_cast<std::uint8_t>(crc & 0xFF);
  bytes[bytes.size() - 1] = static_cast<std::uint8_t>(crc >> 8);
}

TEST_F(PanelOnMemoryLine, ComesOnlineWithIdAndCapThenSecure) {
  osdp::Key key{};
  key.fill(0x42);
  Start({key, false}, {key});
  EXPECT_EQ(panel_->Send(1, 8, {}), K2K_ACCEPTED);
  EXPECT_TRUE(panel_->online(1));
  EXPECT_TRUE(panel_->secure(1));
  EXPECT_TRUE(reader_->secure());
}

TEST_F(PanelOnMemoryLine, BadCrcIsCountedAndTheRepeatAnswers) {
  Start({});
  ASSERT_EQ(panel_->Send(1, 8, {}), K2K_ACCEPTED);
  int left = 1;
  damage = [&](Bytes& reply) {
    if (left-- > 0) reply[reply.size() - 3] ^= 0x20;
  };
  terminal_.QueueEvent(
      sim::MakeEventRecord(sim::EventSource::Reader1, sim::EventKind::Entry, "99"));
  Bytes record;
  ASSERT_EQ(Poll(record), K2K_EVENT);
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[2], 9);
  EXPECT_EQ(panel_->counters().badChecks, 1u);
  EXPECT_EQ(panel_->counters().readersLost, 0u);
  EXPECT_EQ(std::count(listener_.lines.begin(), listener_.lines.end(), "T1 repeat"), 1);
}

TEST_F(PanelOnMemoryLine, BadMacIsCountedAndNeverAnEvent) {
  osdp::Key key{};
  key.fill(0x17);
  Start({key, false}, {key});
  ASSERT_EQ(panel_->Send(1, 8, {}), K2K_ACCEPTED);
  // Every reply from here on has its MAC damaged and its CRC made good.
  damage = [](Bytes& reply) {
    if (reply.size() > 10 && (reply[4] & osdp::kControlScb) != 0) {
      reply[reply.size() - 3] ^= 0x01;
      FixCrc(reply);
    }
  };
  terminal_.QueueEvent(sim::MakeEventRecord(sim::EventSource::Reader1, sim::EventKind::Entry, "5"));
  Bytes record;
  EXPECT_EQ(Poll(record), K2K_COMMUNICATION_FAILURE);
  EXPECT_GE(panel_->counters().badMacs, 2u);  // the poll and its repeat
  EXPECT_FALSE(panel_->online(1));
  // Without the damage the reader comes back and the event is delivered once.
  damage = nullptr;
  ASSERT_EQ(Poll(record), K2K_EVENT);
  EXPECT_EQ(record[2], 5);
  EXPECT_EQ(Poll(record), K2K_NO_EVENT);
}

TEST_F(PanelOnMemoryLine, CardWithBadParityIsDroppedAndCounted) {
  Start({});
  ASSERT_EQ(panel_->Send(1, 8, {}), K2K_ACCEPTED);
  // Instead of the reader's ACK to the next poll: a 26-bit read with both parity bits wrong.
  replace = [&](const Bytes& reply) {
    const auto parsed = osdp::ParsePacket(reply);
    if (!parsed || parsed->code != osdp::reply::kAck) return reply;
    osdp::Packet raw = *parsed;
    raw.code = osdp::reply::kRaw;
    raw.data = {0, 1, 26, 0, 0x00, 0x80, 0x00, 0x40};
    replace = nullptr;
    return osdp::EncodePacket(raw);
  };
  Bytes record;
  EXPECT_EQ(Poll(record), K2K_NO_EVENT);
  EXPECT_EQ(panel_->counters().badParity, 1u);
}

TEST_F(PanelOnMemoryLine, KeypadEntryEndsWhenItsTimeRunsOut) {
  Start({});
  const Bytes inputs{0, 0, 1, 1, 0};  // keypad only, 1 second
  ASSERT_EQ(panel_->Send(1, 107, inputs), K2K_ACCEPTED);
  replace = [&](const Bytes& reply) {
    const auto parsed = osdp::ParsePacket(reply);
    if (!parsed || parsed->code != osdp::reply::kAck) return reply;
    osdp::Packet keys = *parsed;
    keys.code = osdp::reply::kKeypad;
    keys.data = {0, 2, '4', '2'};
    replace = nullptr;
    return osdp::EncodePacket(keys);
  };
  Bytes record;
  EXPECT_EQ(Poll(record), K2K_NO_EVENT);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ASSERT_EQ(Poll(record), K2K_EVENT);
  EXPECT_EQ(record[0], 1);
  EXPECT_EQ(record[1], 35);
  EXPECT_EQ(record[2], 4);
  EXPECT_EQ(record[3], 2);
  EXPECT_EQ(record[4], 255);
}

TEST_F(PanelOnMemoryLine, ReaderRefusingTheKeyStaysOffline) {
  osdp::Key readerKey{}, panelKey{};
  readerKey.fill(1);
  panelKey.fill(2);
  Start({readerKey, false}, {panelKey});
  EXPECT_EQ(panel_->Send(1, 8, {}), K2K_COMMUNICATION_FAILURE);
  EXPECT_FALSE(panel_->online(1));
  EXPECT_EQ(terminal_.shortBeeps(), 0);
}

}  // namespace
}  // namespace kavro::k2k
