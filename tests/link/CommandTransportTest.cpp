/*
 * Checks how commands and polls pass through the library interface, with a ScriptedLibrary that
 * plays back prepared answers and records each call. SendCommand is tested for its retries, its
 * status text and the arguments it passes on, and LookUpCommand for the prefix and data length
 * behind them. Le_Evento is tested as a single poll that fills the caller's buffer. Buffer_Envio
 * and Buffer_Recebe are global, so the fixture zeroes both around each test.
 */
#include "console/link/CommandTransport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "console/link/CommandTable.h"
#include "console/link/Global.h"
#include "kavro2k.h"
#include "tests/support/ByteMismatch.h"
#include "tests/support/ScriptedLibrary.h"

namespace {

using Op = ScriptedLibrary::Operation;

const Global::Buffer kZero{};

class CommandTransportTest : public testing::Test {
 protected:
  void SetUp() override {
    Global::Buffer_Envio.fill(0);
    Global::Buffer_Recebe.fill(0);
  }
  // Clears the shared buffers again, so that bytes left here cannot reach other tests in the same
  // process.
  void TearDown() override { SetUp(); }

  ScriptedLibrary library;
};

// Each row lists exactly as many answers as calls expected, so one call too many gets the default
// answer set in the test instead of a scripted one.
struct RetryCase {
  std::string name;
  std::vector<std::int32_t> answers;  // what the library answers, in order
  std::size_t expectedCalls;
  std::int32_t result;
  std::string status;
  bool isError;
};

void PrintTo(const RetryCase& c, std::ostream* os) {
  *os << c.name;
}

// Takes the scripted library and the cleared buffers from the fixture, and adds the row as a
// parameter.
class RetryTest : public CommandTransportTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, SendsUntilAcceptedAtMostThreeTimesAndReportsTheLastAnswer) {
  const RetryCase& c = GetParam();
  for (const std::int32_t answer : c.answers) library.Script(Op::Envia_Dados, {answer});
  library.SetDefault(Op::Envia_Dados, 99);  // a fourth call would show up in the result

  const SendOutcome outcome = SendCommand(library, 2, 8, Global::Buffer_Envio);

  EXPECT_EQ(library.CallsOf(Op::Envia_Dados).size(), c.expectedCalls);
  // Counts calls of every operation; equal to the count above, it shows that sending used nothing
  // but Envia_Dados.
  EXPECT_EQ(library.Calls().size(), c.expectedCalls);
  EXPECT_EQ(outcome.result, c.result);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.isError, c.isError);
}

// Two spaces are right here: the prefix ends with one and the accepted text begins with another.
// The other texts begin without a space. Accented letters are single bytes, such as \xE9, and must
// stay so for the comparison to hold.
const std::string kSent = "Bip Corto:  Envio OK!";
const std::string kSilent = "Bip Corto: No hay respuesta!";
const std::string kNotOpen = "Bip Corto: Puerto serie no fu\xE9 inicializado!";
const std::string kFailed = "Bip Corto: Fallo de comunicaci\xF3n!";
const std::string kNoText = "Bip Corto: ";

// Only acceptance ends the tries early; unlisted answers such as 5, 0 and -1 are also sent three
// times. Those leave the prefix with no text after it and do not set isError. When the answers
// differ, the last one decides: two silences and then a failure report the failure.
INSTANTIATE_TEST_SUITE_P(
    Answers, RetryTest,
    testing::Values(
        RetryCase{"AcceptedAtOnce", {K2K_ACCEPTED}, 1, K2K_ACCEPTED, kSent, false},
        RetryCase{"AcceptedAtTheThird",
                  {K2K_NO_RESPONSE, K2K_NO_RESPONSE, K2K_ACCEPTED},
                  3,
                  K2K_ACCEPTED,
                  kSent,
                  false},
        RetryCase{"AcceptedAfterAFailure",
                  {K2K_COMMUNICATION_FAILURE, K2K_ACCEPTED},
                  2,
                  K2K_ACCEPTED,
                  kSent,
                  false},
        RetryCase{"NoResponse",
                  {K2K_NO_RESPONSE, K2K_NO_RESPONSE, K2K_NO_RESPONSE},
                  3,
                  K2K_NO_RESPONSE,
                  kSilent,
                  true},
        RetryCase{"NotInitialised",
                  {K2K_NOT_INITIALISED, K2K_NOT_INITIALISED, K2K_NOT_INITIALISED},
                  3,
                  K2K_NOT_INITIALISED,
                  kNotOpen,
                  true},
        RetryCase{"CommunicationFailure",
                  {K2K_COMMUNICATION_FAILURE, K2K_COMMUNICATION_FAILURE, K2K_COMMUNICATION_FAILURE},
                  3,
                  K2K_COMMUNICATION_FAILURE,
                  kFailed,
                  true},
        RetryCase{"TheLastAnswerCounts",
                  {K2K_NO_RESPONSE, K2K_NO_RESPONSE, K2K_COMMUNICATION_FAILURE},
                  3,
                  K2K_COMMUNICATION_FAILURE,
                  kFailed,
                  true},
        RetryCase{"UnlistedAnswer", {5, 5, 5}, 3, 5, kNoText, false},
        RetryCase{"Zero", {0, 0, 0}, 3, 0, kNoText, false},
        RetryCase{"Negative", {K2K_NO_RESPONSE, K2K_NO_RESPONSE, -1}, 3, -1, kNoText, false}),
    [](const testing::TestParamInfo<RetryCase>& info) { return info.param.name; });

// The console's words for each command a terminal knows, and the length it sends with it.
struct CommandWords {
  std::uint8_t command;
  std::int32_t length;
  std::string prefix;
};
// Serves two tests: the first expects these words and lengths, the second expects every code not
// listed here to have neither. A command added to the lookup therefore needs a row here too.
const CommandWords kCommandWords[] = {
    {K2K_CMD_RELAY1_TIMED, K2K_CMD_RELAY1_TIMED_LENGTH, "Acciona Rel\xE9 1 temporizado: "},
    {K2K_CMD_RELAY2_TIMED, K2K_CMD_RELAY2_TIMED_LENGTH, "Acciona Rel\xE9 2 temporizado: "},
    {K2K_CMD_RELAY1_ON, K2K_CMD_RELAY1_ON_LENGTH, "Acciona Rel\xE9 1 fijo: "},
    {K2K_CMD_RELAY2_ON, K2K_CMD_RELAY2_ON_LENGTH, "Acciona Rel\xE9 2 fijo: "},
    {K2K_CMD_RELAY1_OFF, K2K_CMD_RELAY1_OFF_LENGTH, "Deshabilita rel\xE9 1: "},
    {K2K_CMD_RELAY2_OFF, K2K_CMD_RELAY2_OFF_LENGTH, "Deshabilita rel\xE9 2: "},
    {K2K_CMD_SHORT_BEEP, K2K_CMD_SHORT_BEEP_LENGTH, "Bip Corto: "},
    {K2K_CMD_LONG_BEEP, K2K_CMD_LONG_BEEP_LENGTH, "Bip Largo: "},
    {K2K_CMD_RELEASE_EXIT, K2K_CMD_RELEASE_EXIT_LENGTH, "Libera Salida: "},
    {K2K_CMD_RELEASE_ENTRY, K2K_CMD_RELEASE_ENTRY_LENGTH, "Libera Entrada: "},
    {K2K_CMD_GENERAL_CONFIG, K2K_CMD_GENERAL_CONFIG_LENGTH, "Configuracion General: "},
    {K2K_CMD_MESSAGE, K2K_CMD_MESSAGE_LENGTH, "Mensaje: "},
    {K2K_CMD_INPUT_CONFIG, K2K_CMD_INPUT_CONFIG_LENGTH, "Configuracion de entradas: "},
};

TEST_F(CommandTransportTest, PassesTerminalCommandLengthAndZeroReserved) {
  std::vector<CommandWords> cases(std::begin(kCommandWords), std::end(kCommandWords));
  // Codes no terminal knows, and the poll (Recebe_Dados's): no words, no data.
  for (const int code : {0, 3, 101, static_cast<int>(K2K_CMD_POLL), 255}) {
    // With an empty prefix, the status expected below is just the accepted text with its leading
    // space.
    cases.push_back({static_cast<std::uint8_t>(code), 0, ""});
  }
  for (const CommandWords& c : cases) {
    // Names the failing command in the output; the cast makes it print as a number and not as a
    // character.
    SCOPED_TRACE(static_cast<int>(c.command));
    // One library serves the whole loop, so without this the calls would pile up and the count of
    // one would fail at the second command. No answer is scripted, and the expected status shows
    // that the library then accepts.
    library.ClearCalls();
    const SendOutcome outcome = SendCommand(library, 34, c.command, Global::Buffer_Envio);
    // An ASSERT, because the next line reads the first call and must not run when there is none.
    ASSERT_EQ(library.Calls().size(), 1u);
    const auto& call = library.Calls()[0];
    EXPECT_EQ(call.terminal, 34);
    EXPECT_EQ(call.command, c.command);
    EXPECT_EQ(call.length, c.length);
    EXPECT_EQ(call.reserved, 0);
    EXPECT_EQ(outcome.status, c.prefix + " Envio OK!");

    // The lookup must agree with what was actually sent, so the same row is checked against both.
    const CommandInfo info = LookUpCommand(c.command);
    EXPECT_EQ(info.prefix, c.prefix);
    EXPECT_EQ(info.dataLength, c.length);
  }
}

TEST_F(CommandTransportTest, EveryUnlistedCodeHasNoPrefixAndNoData) {
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would never
  // end.
  for (int code = 0; code < 256; ++code) {
    if (std::ranges::any_of(kCommandWords,
                            [code](const CommandWords& c) { return c.command == code; })) {
      continue;
    }
    const CommandInfo info = LookUpCommand(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(info.prefix.empty()) << code;
    EXPECT_EQ(info.dataLength, 0) << code;
  }
}

// The data flows one way: the library reads a copy, the caller's block and
// the shared buffers stay as they were (Envia_Comando zeroes Buffer_Envio).
TEST_F(CommandTransportTest, LibraryGetsACopyAndTheCallersBlockIsLeftAlone) {
  Global::Buffer data{};
  // Counting from 1 makes neighbouring bytes differ, so a shifted or cleared block would not
  // match.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  const Global::Buffer sent = data;
  // Three silences force all three tries, so the loop below also checks that a repeat carries the
  // same data as the first send.
  library.Script(Op::Envia_Dados, {K2K_NO_RESPONSE, K2K_NO_RESPONSE, K2K_NO_RESPONSE});

  SendCommand(library, 1, 100, data);

  ASSERT_EQ(library.Calls().size(), 3u);
  for (const auto& call : library.Calls()) {
    // The addresses are only compared: a different one shows that the library was handed a copy
    // and not the caller's block. The contents were recorded at the time of the call.
    EXPECT_NE(call.address, data.data());
    EXPECT_EQ(ByteMismatch(call.block, sent), "");
  }
  EXPECT_EQ(ByteMismatch(data, sent), "");
  EXPECT_EQ(ByteMismatch(Global::Buffer_Envio, kZero), "");
  EXPECT_EQ(ByteMismatch(Global::Buffer_Recebe, kZero), "");
}

TEST_F(CommandTransportTest, LimpaBufferZeroesOnlyTheBufferAsked) {
  // Different nonzero fills, so that a cleared buffer can be told from an untouched one.
  Global::Buffer_Envio.fill(1);
  Global::Buffer_Recebe.fill(2);
  // False selects the receive buffer and true the send buffer. The send buffer is checked between
  // the two calls, while it must still hold its 1s.
  Limpa_Buffer(false);
  EXPECT_EQ(ByteMismatch(Global::Buffer_Recebe, kZero), "");
  EXPECT_EQ(Global::Buffer_Envio[99], 1);
  Limpa_Buffer(true);
  EXPECT_EQ(ByteMismatch(Global::Buffer_Envio, kZero), "");
}

TEST_F(CommandTransportTest, LeEventoPollsOnceAndHandsBackTheAnswerUnchanged) {
  // The first poll gets this event, whose five bytes land at the start of the buffer; the second
  // gets the plain answer 7.
  library.ScriptEvent({2, 0, 1, 2, 3});
  library.Script(Op::Recebe_Dados, {7});

  EXPECT_EQ(Le_Evento(library, 5, Global::Buffer_Recebe), K2K_EVENT);
  EXPECT_EQ(Global::Buffer_Recebe[0], 2);
  EXPECT_EQ(Global::Buffer_Recebe[4], 3);
  EXPECT_EQ(Le_Evento(library, 5, Global::Buffer_Recebe), 7);

  // Two polls make two calls: unlike SendCommand, Le_Evento does not try again after an answer
  // such as 7.
  ASSERT_EQ(library.Calls().size(), 2u);
  const auto& call = library.Calls()[0];
  EXPECT_EQ(call.operation, Op::Recebe_Dados);
  EXPECT_EQ(call.terminal, 5);
  EXPECT_EQ(call.command, K2K_CMD_POLL);
  EXPECT_EQ(call.length, K2K_RECORD_LENGTH);
  EXPECT_EQ(call.reserved, 0);
  // The same address, so the library writes straight into the caller's buffer, where sending works
  // on a copy.
  EXPECT_EQ(call.address, Global::Buffer_Recebe.data());
}

}  // namespace
