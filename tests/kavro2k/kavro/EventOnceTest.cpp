// Callers one after another on a line model: an event one of them took never
// comes to the next, and a close lasts no longer than its RESET exchanges.
#include <gtest/gtest.h>

#include <chrono>

#include "CallTiming.h"
#include "FaultyTerminals.h"
#include "LineModel.h"
#include "ResultCode.h"
#include "Session.h"
#include "kavro2k.h"
#include "tests/support/EventOnceCases.h"

namespace kavro::test {
namespace {

using once::Op;

constexpr std::uint32_t kSpeed = 9600;

EventRecord Card(unsigned number) {
  EventRecord record;
  record.fill(255);
  record[0] = 2;  // reader 1
  record[1] = 0;  // entry
  std::size_t digits = 0;
  for (unsigned n = number; n > 0; n /= 10) ++digits;
  for (std::size_t i = digits; i > 0; --i, number /= 10) record[1 + i] = number % 10;
  return record;
}

std::size_t ResetsHeard(FaultyTerminals& terminals) {
  std::size_t resets = 0;
  for (const auto& frame : terminals.Received()) resets += frame.isReset() ? 1 : 0;
  return resets;
}

class EventOnce : public testing::TestWithParam<once::Case> {
 protected:
  void Run(const once::Step& step) {
    switch (step.op) {
      case Op::Queue:
        terminals.QueueEvent(step.terminal, Card(step.card));
        break;
      case Op::Open:
        ASSERT_EQ(session.Open({}, kSpeed), k2k::OpenResult::Ok);
        break;
      case Op::Refused:  // the library closes the old port before it looks at the new one
        session.Close();
        break;
      case Op::Close: {
        const auto started = line.Elapsed();
        const std::size_t resetsBefore = ResetsHeard(terminals);
        session.Close();
        const auto exchange =
            k2k::ExchangeLimit(protocol::MakeReset(1, 0), kSpeed, k2k::KavroSettings{});
        EXPECT_LE(line.Elapsed() - started,
                  step.resets * exchange + k2k::QuietTime(kSpeed, k2k::KavroSettings{}));
        EXPECT_EQ(ResetsHeard(terminals) - resetsBefore, static_cast<std::size_t>(step.resets));
        break;
      }
      case Op::Poll: {
        EventRecord record{};
        ASSERT_EQ(k2k::ResultCode(session.TakeEvent(step.terminal, protocol::kPollCommand, record)),
                  step.result);
        if (step.result == once::kEvent) {
          EXPECT_EQ(record, Card(step.card));
        }
        break;
      }
      case Op::Beep:
        ASSERT_EQ(k2k::ResultCode(session.Send(step.terminal, 8, {})), step.result);
        break;
      case Op::Silent:
      case Op::Speak:
        terminals.SetSilent(step.terminal, step.op == Op::Silent);
        break;
      case Op::Unplug:
        line.Unplug();
        break;
      case Op::Plug:
        line.Plug();
        break;
    }
  }

  FaultyTerminals terminals{{1, 2}};
  LineModel line{terminals};
  k2k::Session session{line, line};
};

TEST_P(EventOnce, NoCardComesToTheNextCallerAgain) {
  const auto& steps = GetParam().steps;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    Run(steps[i]);
    if (HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Callers, EventOnce, testing::ValuesIn(once::Cases()),
                         [](const auto& info) { return info.param.name; });

// A close never connects again to a server whose connection was lost, even once the
// server is back: it ends at once, and the terminal keeps the event it delivered for
// whoever polls it next. (A local device that is back is opened again at once and the
// event confirmed: TakeDeviceGoneDeviceBackClose above.)
TEST(CloseOnALostConnection, DoesNotConnectAgainAndTheEventComesAgain) {
  FaultyTerminals terminals{{1}};
  LineModel line(terminals);
  k2k::Session session(line, line);
  k2k::NetworkTarget server;
  server.scheme = ports::NetworkScheme::Rfc2217;
  terminals.QueueEvent(1, Card(1111));
  ASSERT_EQ(session.Open(server, kSpeed), k2k::OpenResult::Ok);
  EventRecord record{};
  ASSERT_EQ(k2k::ResultCode(session.TakeEvent(1, protocol::kPollCommand, record)), K2K_EVENT);
  line.Unplug();
  EXPECT_EQ(k2k::ResultCode(session.Send(1, 8, {})), K2K_COMMUNICATION_FAILURE);
  line.Plug();
  const std::size_t resets = ResetsHeard(terminals);
  const auto started = line.Elapsed();
  session.Close();
  EXPECT_EQ(line.Elapsed(), started);
  EXPECT_EQ(ResetsHeard(terminals), resets);

  ASSERT_EQ(session.Open(server, kSpeed), k2k::OpenResult::Ok);
  ASSERT_EQ(k2k::ResultCode(session.TakeEvent(1, protocol::kPollCommand, record)), K2K_EVENT);
  EXPECT_EQ(record, Card(1111));
}

}  // namespace
}  // namespace kavro::test
