#include "net/TelnetCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kavro::k2k::telnet {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Received bytes, fed in the pieces `cuts` marks; the data that came out.
Bytes Feed(Codec& codec, const Bytes& stream, const std::vector<std::size_t>& cuts = {}) {
  Bytes data;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    codec.Receive(std::span(stream).subspan(from, cut - from), data);
    from = cut;
  }
  codec.Receive(std::span(stream).subspan(from), data);
  return data;
}

TEST(TelnetCodec, StartsByAskingForTheComPortOptionAndBinary) {
  Codec codec;
  EXPECT_EQ(codec.Start(), (Bytes{kIac, kWill, kComPortOption, kIac, kWill, kBinary, kIac, kDo,
                                  kBinary, kIac, kDo, kSuppressGoAhead}));
  EXPECT_FALSE(codec.comPortAgreed());
}

// A reply frame with 0xFF in it and a command and an answer inside, split at every place.
TEST(TelnetCodec, TakesCommandsAndSubnegotiationsAnywhereInTheData) {
  const Bytes stream{0xA5, 0x01, kIac, kIac, kIac, kWill, 24,  0x06, kIac, kSb, kComPortOption,
                     101,  0x00, 0x00, 0x25, 0x80, kIac,  kSe, 0x00, kIac, kIac};
  const Bytes data{0xA5, 0x01, 0xFF, 0x06, 0x00, 0xFF};
  for (std::size_t a = 0; a <= stream.size(); ++a) {
    for (std::size_t b = a; b <= stream.size(); ++b) {
      Codec codec;
      codec.Start();
      ASSERT_EQ(Feed(codec, stream, {a, b}), data) << "cut at " << a << " and " << b;
      ASSERT_EQ(codec.TakeReplies(), (Bytes{kIac, kDont, 24})) << "cut at " << a << " and " << b;
      const auto answers = codec.TakeComPortReplies();
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0].command, 101);
      EXPECT_EQ(answers[0].value, (Bytes{0x00, 0x00, 0x25, 0x80}));
    }
  }
}

struct NegotiationCase {
  const char* name;
  Bytes received;
  Bytes replies;
  friend void PrintTo(const NegotiationCase& c, std::ostream* os) { *os << c.name; }
};

class TelnetNegotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(TelnetNegotiation, AnswersOnlyWhatChangesState) {
  Codec codec;
  codec.Start();
  Feed(codec, GetParam().received);
  EXPECT_EQ(codec.TakeReplies(), GetParam().replies);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TelnetNegotiation,
    ::testing::Values(
        // What the client asked for, agreed: nothing to say.
        NegotiationCase{
            "agreed", {kIac, kDo, 44, kIac, kWill, 0, kIac, kDo, 0, kIac, kWill, 3}, {}},
        // Unknown options, offered and asked for twice each: refused once each.
        NegotiationCase{
            "refused_once",
            {kIac, kWill, 1, kIac, kDo, 24, kIac, kWill, 1, kIac, kDo, 24, kIac, kWill, 1},
            {kIac, kDont, 1, kIac, kWont, 24}},
        // A refusal of what was refused: no answer.
        NegotiationCase{"wont_dont_unknown", {kIac, kWont, 5, kIac, kDont, 5}, {}},
        // Binary agreed, then withdrawn by the server, then offered again.
        NegotiationCase{"binary_again",
                        {kIac, kWill, 0, kIac, kWont, 0, kIac, kWill, 0},
                        {kIac, kDont, 0, kIac, kDo, 0}},
        // The server asks the client to stop binary after agreeing to it.
        NegotiationCase{"dont_binary", {kIac, kDo, 0, kIac, kDont, 0}, {kIac, kWont, 0}},
        // NOP, GA and a data mark are passed over.
        NegotiationCase{"nop", {kIac, 241, kIac, 249, kIac, 242}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelnetCodec, ComPortOptionAgreedOrRefused) {
  Codec agreed;
  agreed.Start();
  Feed(agreed, {kIac, kDo, kComPortOption});
  EXPECT_TRUE(agreed.comPortAgreed());
  EXPECT_FALSE(agreed.comPortRefused());

  Codec refused;
  refused.Start();
  Feed(refused, {kIac, kDont, kComPortOption});
  EXPECT_FALSE(refused.comPortAgreed());
  EXPECT_TRUE(refused.comPortRefused());
  EXPECT_TRUE(refused.TakeReplies().empty());
}

TEST(TelnetCodec, DropsAnOverlongOrCutSubnegotiationAndKeepsWhatFollows) {
  Codec codec;
  codec.Start();
  // A subnegotiation that another command cuts short: dropped, the command taken.
  Bytes stream{kIac, kSb, kComPortOption, 101, 0x00, kIac, kWill, 7, 0x42};
  EXPECT_EQ(Feed(codec, stream), (Bytes{0x42}));
  EXPECT_FALSE(codec.subnegotiationTooLong());
  // One longer than the cap: dropped too, and the stream marked as one to drop.
  stream = {kIac, kSb, kComPortOption, 107};
  stream.insert(stream.end(), kMaxSubnegotiation - 1, 0x33);  // with its command, the cap
  EXPECT_TRUE(Feed(codec, stream).empty());
  EXPECT_TRUE(codec.inSubnegotiation());
  EXPECT_FALSE(codec.subnegotiationTooLong());
  EXPECT_EQ(Feed(codec, {0x33, kIac, kSe, 0x41}), (Bytes{0x41}));
  EXPECT_TRUE(codec.subnegotiationTooLong());
  EXPECT_FALSE(codec.inSubnegotiation());
  EXPECT_TRUE(codec.TakeComPortReplies().empty());
  EXPECT_EQ(codec.TakeReplies(), (Bytes{kIac, kDont, 7}));
}

TEST(TelnetCodec, OtherOptionsSubnegotiationsAreNotComPortAnswers) {
  Codec codec;
  Feed(codec, {kIac, kSb, 24, 1, kIac, kSe, kIac, kSb, kComPortOption, 107, 0x30, kIac, kSe});
  const auto answers = codec.TakeComPortReplies();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].command, 107);
}

TEST(TelnetCodec, DoublesIacInDataAndInSubnegotiationValues) {
  Bytes out;
  Codec::Escape(Bytes{0x01, 0xFF, 0xFF, 0x02}, out);
  EXPECT_EQ(out, (Bytes{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}));
  EXPECT_EQ(Codec::ComPortCommand(ComPort::SetBaudRate, Bytes{0x00, 0x00, 0x00, 0xFF}),
            (Bytes{kIac, kSb, kComPortOption, 1, 0x00, 0x00, 0x00, 0xFF, 0xFF, kIac, kSe}));
}

}  // namespace
}  // namespace kavro::k2k::telnet
