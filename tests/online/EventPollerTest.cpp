// One poll tick over a scripted library, with a window that records what it
// is asked to show and send, in order.
#include "console/online/EventPoller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/link/Global.h"
#include "tests/support/ByteMismatch.h"
#include "tests/support/ScriptedLibrary.h"

namespace {

using Op = ScriptedLibrary::Operation;

// A 22-byte record: the given head, then empty slots.
std::vector<std::uint8_t> Record(std::initializer_list<std::uint8_t> head) {
  // Slots start at 255, so a short head such as {2, 0, 5} gives source 2, kind 0, the digit 5 and
  // nineteen empty slots. The copy has no bounds check: a head may hold at most 22 bytes.
  std::vector<std::uint8_t> record(22, 255);
  std::copy(head.begin(), head.end(), record.begin());
  return record;
}

// Holds its own copy of the data, so what a command carried can still be compared after the tick
// has ended.
struct SentCommand {
  std::uint8_t terminal;
  std::uint8_t command;
  Global::Buffer data;
};

// Showing, reading a page and sending all append to the one list of steps, so a single comparison
// covers the order between them. The data of a send goes to a second list, in the order of the
// sends.
class RecordingWindow : public ReadingWindow {
 public:
  void ShowPollResult(std::int32_t result) override {
    steps.push_back("code " + std::to_string(result));
  }
  void ShowEvent(const std::string& source, const std::string& digits) override {
    steps.push_back("event " + source + " / " + digits);
  }
  MessageFields TimedMessageFields() override {
    steps.push_back("message fields");
    if (badTime) throw std::runtime_error("'x' is not a valid integer value");
    return message;
  }
  InputConfig InputConfigFields() override {
    steps.push_back("input fields");
    return inputs;
  }
  void Send(std::uint8_t terminal, std::uint8_t command, const Global::Buffer& data) override {
    steps.push_back("send " + std::to_string(command));
    sent.push_back({terminal, command, data});
  }

  MessageFields message{"Acceso", "Denegado", 2};
  InputConfig inputs{5, 1, 7, 6, 17};
  bool badTime = false;
  std::vector<std::string> steps;
  std::vector<SentCommand> sent;
};

class EventPollerTest : public testing::Test {
 protected:
  void SetUp() override {
    Global::Buffer_Envio.fill(0);
    Global::Buffer_Recebe.fill(0xEE);  // a tick starts by zeroing it
  }
  void TearDown() override {
    Global::Buffer_Envio.fill(0);
    Global::Buffer_Recebe.fill(0);
  }

  ScriptedLibrary library;
  // Declared after the library it is built from, since members are constructed in declaration
  // order. Each test gets a new poller and so a fresh label.
  EventPoller poller{library};
  RecordingWindow window;
};

TEST_F(EventPollerTest, AnEventIsShownThenAnsweredInOrder) {
  library.ScriptEvent(Record({2, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  poller.Tick(9, window);

  const auto polls = library.CallsOf(Op::Recebe_Dados);
  ASSERT_EQ(polls.size(), 1u);
  EXPECT_EQ(polls[0].terminal, 9);
  EXPECT_EQ(polls[0].command, 207);
  EXPECT_EQ(polls[0].length, 22);
  EXPECT_EQ(polls[0].address, Global::Buffer_Recebe.data());
  // SetUp left 0xEE in this buffer, so a zero block here shows that the clearing came before the
  // library call.
  EXPECT_EQ(ByteMismatch(polls[0].block, Global::Buffer{}), "");

  // Each page is read just before its command goes out.
  EXPECT_EQ(window.steps, (std::vector<std::string>{"code 40", "event Lector 1 Entrada / 12345678",
                                                    "send 8", "send 1", "message fields",
                                                    "send 104", "input fields", "send 107"}));
  ASSERT_EQ(window.sent.size(), 4u);
  for (const SentCommand& sent : window.sent) EXPECT_EQ(sent.terminal, 9);
  EXPECT_EQ(ByteMismatch(window.sent[0].data, Global::Buffer{}), "");
  EXPECT_EQ(ByteMismatch(window.sent[1].data, Global::Buffer{}), "");
  Global::Buffer message{};
  // Each text is padded with spaces to 16 characters: 6 + 10 and 8 + 8 fill bytes 0 to 31, and the
  // time follows in byte 32.
  const std::string text = "Acceso          Denegado        ";
  std::copy(text.begin(), text.end(), message.begin());
  message[32] = 2;
  EXPECT_EQ(ByteMismatch(window.sent[2].data, message), "");
  EXPECT_EQ(ByteMismatch(window.sent[3].data, Global::Buffer{5, 1, 7, 6, 17}), "");

  EXPECT_EQ(ByteMismatch(Global::Buffer_Recebe, Global::Buffer{}), "");
  // The reply is built apart: the operator's send buffer is never touched.
  EXPECT_EQ(ByteMismatch(Global::Buffer_Envio, Global::Buffer{}), "");
  EXPECT_EQ(poller.source(), "Lector 1 Entrada");
}

TEST_F(EventPollerTest, AnyOtherAnswerShowsOnlyTheCode) {
  const std::int32_t codes[] = {K2K_NO_EVENT,
                                K2K_NO_RESPONSE,
                                K2K_COMMUNICATION_FAILURE,
                                K2K_NOT_INITIALISED,
                                K2K_REFUSED,
                                0,
                                -3};
  for (const std::int32_t code : codes) {
    SCOPED_TRACE(code);
    window.steps.clear();
    library.Script(Op::Recebe_Dados, {code});
    poller.Tick(1, window);
    EXPECT_EQ(window.steps, std::vector<std::string>{"code " + std::to_string(code)});
    EXPECT_EQ(ByteMismatch(Global::Buffer_Recebe, Global::Buffer{}), "");
  }
  // The steps above would show a send through the window; this rules out one made straight to the
  // library, over all seven codes.
  EXPECT_TRUE(library.CallsOf(Op::Envia_Dados).empty());
}

// The source label lives here, not in the window: an unknown source keeps
// what the last event showed and appends its kind to it again.
TEST_F(EventPollerTest, AnUnknownSourceKeepsTheLastLabel) {
  // The literal is split because a hex escape takes in every hex digit after it: the d and a of
  // the ending would otherwise join \xED.
  const std::string exit =
      " Sa\xED"
      "da";
  // The rows depend on their order, as one poller carries the label along. Source 7 is unknown, so
  // kind 1 adds its ending a second time; kind 9 is unknown too and adds nothing; source 1 is
  // known and replaces the whole label.
  const struct {
    std::uint8_t source, kind, digit;
    std::string shown;
  } events[] = {{3, 1, 4, "event Lector 2" + exit + " / 4"},
                {7, 1, 2, "event Lector 2" + exit + exit + " / 2"},
                {7, 9, 3, "event Lector 2" + exit + exit + " / 3"},
                {1, 35, 6, "event Teclado usando # / 6"}};
  for (const auto& event : events) {
    SCOPED_TRACE(event.shown);
    window.steps.clear();
    library.ScriptEvent(Record({event.source, event.kind, event.digit}));
    poller.Tick(1, window);
    ASSERT_GE(window.steps.size(), 2u);
    EXPECT_EQ(window.steps[1], event.shown);
  }
}

TEST_F(EventPollerTest, AnErrorInTheReplyEndsTheTickWithTheBufferZero) {
  // The first two commands need no page and are already out when the message fields throw; the
  // input page is then not read, and neither 104 nor 107 is sent.
  window.badTime = true;
  library.ScriptEvent(Record({2, 0, 5}));
  EXPECT_THROW(poller.Tick(1, window), std::runtime_error);
  EXPECT_EQ(window.steps, (std::vector<std::string>{"code 40", "event Lector 1 Entrada / 5",
                                                    "send 8", "send 1", "message fields"}));
  EXPECT_EQ(ByteMismatch(Global::Buffer_Recebe, Global::Buffer{}), "");
}

}  // namespace
