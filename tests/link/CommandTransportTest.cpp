#include "link/CommandTransport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/CommandTable.h"
#include "link/Global.h"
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
  void TearDown() override { SetUp(); }

  ScriptedLibrary library;
};

struct RetryCase {
  std::vector<std::int32_t> answers;  // what the library answers, in order
  std::size_t expectedCalls;
  std::int32_t result;
  std::string status;
  bool isError;
};

void PrintTo(const RetryCase& c, std::ostream* os) {
  *os << '"' << c.status << '"';
}

class RetryTest : public CommandTransportTest, public testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, SendsUntilAcceptedAtMostThreeTimesAndReportsTheLastAnswer) {
  const RetryCase& c = GetParam();
  for (const std::int32_t answer : c.answers) library.Script(Op::Envia_Dados, {answer});
  library.SetDefault(Op::Envia_Dados, 99);  // a fourth call would show up in the result

  const SendOutcome outcome = SendCommand(library, 2, 8, Global::Buffer_Envio);

  EXPECT_EQ(library.CallsOf(Op::Envia_Dados).size(), c.expectedCalls);
  EXPECT_EQ(library.Calls().size(), c.expectedCalls);
  EXPECT_EQ(outcome.result, c.result);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.isError, c.isError);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RetryTest,
    testing::Values(RetryCase{{31}, 1, 31, "Bip Corto:  Envio OK!", false},
                    RetryCase{{21, 21, 31}, 3, 31, "Bip Corto:  Envio OK!", false},
                    RetryCase{{33, 31}, 2, 31, "Bip Corto:  Envio OK!", false},
                    RetryCase{{21, 21, 21}, 3, 21, "Bip Corto: No hay respuesta!", true},
                    RetryCase{
                        {1, 1, 1}, 3, 1, "Bip Corto: Puerto serie no fu\xE9 inicializado!", true},
                    RetryCase{{33, 33, 33}, 3, 33, "Bip Corto: Fallo de comunicaci\xF3n!", true},
                    RetryCase{{21, 21, 33}, 3, 33, "Bip Corto: Fallo de comunicaci\xF3n!", true},
                    RetryCase{{5, 5, 5}, 3, 5, "Bip Corto: ", false},
                    RetryCase{{0, 0, 0}, 3, 0, "Bip Corto: ", false},
                    RetryCase{{21, 21, -1}, 3, -1, "Bip Corto: ", false}));

TEST_F(CommandTransportTest, PassesTerminalCommandLengthAndZeroReserved) {
  struct Case {
    std::uint8_t command;
    std::int32_t length;
    std::string prefix;
  };
  const Case cases[] = {
      {1, 0, "Acciona Rel\xE9 1 temporizado: "},
      {2, 0, "Acciona Rel\xE9 2 temporizado: "},
      {4, 0, "Acciona Rel\xE9 1 fijo: "},
      {5, 0, "Acciona Rel\xE9 2 fijo: "},
      {6, 0, "Deshabilita rel\xE9 1: "},
      {7, 0, "Deshabilita rel\xE9 2: "},
      {8, 0, "Bip Corto: "},
      {9, 0, "Bip Largo: "},
      {12, 0, "Libera Salida: "},
      {13, 0, "Libera Entrada: "},
      {100, 50, "Configuracion General: "},
      {104, 33, "Mensaje: "},
      {107, 5, "Configuracion de entradas: "},
      {0, 0, ""},
      {3, 0, ""},
      {101, 0, ""},
      {207, 0, ""},
      {255, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.command));
    library.ClearCalls();
    const SendOutcome outcome = SendCommand(library, 34, c.command, Global::Buffer_Envio);
    ASSERT_EQ(library.Calls().size(), 1u);
    const auto& call = library.Calls()[0];
    EXPECT_EQ(call.terminal, 34);
    EXPECT_EQ(call.command, c.command);
    EXPECT_EQ(call.length, c.length);
    EXPECT_EQ(call.reserved, 0);
    EXPECT_EQ(outcome.status, c.prefix + " Envio OK!");

    const CommandInfo info = LookUpCommand(c.command);
    EXPECT_EQ(info.prefix, c.prefix);
    EXPECT_EQ(info.dataLength, c.length);
  }
}

TEST_F(CommandTransportTest, EveryUnlistedCodeHasNoPrefixAndNoData) {
  const std::vector<int> listed = {1, 2, 4, 5, 6, 7, 8, 9, 12, 13, 100, 104, 107};
  for (int code = 0; code < 256; ++code) {
    if (std::find(listed.begin(), listed.end(), code) != listed.end()) continue;
    const CommandInfo info = LookUpCommand(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(info.prefix.empty()) << code;
    EXPECT_EQ(info.dataLength, 0) << code;
  }
}

TEST_F(CommandTransportTest, LibraryGetsACopyOfTheDataAndBufferEnvioEndsZero) {
  for (std::size_t i = 0; i < Global::kBufferSize; ++i) {
    Global::Buffer_Envio[i] = static_cast<std::uint8_t>(i + 1);
  }
  const Global::Buffer sent = Global::Buffer_Envio;
  // What the library sees while it runs: the data, at an address of its own.
  std::vector<Global::Buffer> envioDuringCall;
  library.onCall = [&](const ScriptedLibrary::Call&) {
    envioDuringCall.push_back(Global::Buffer_Envio);
  };
  library.Script(Op::Envia_Dados, {21, 21, 21});

  SendCommand(library, 1, 100, Global::Buffer_Envio);

  ASSERT_EQ(library.Calls().size(), 3u);
  for (const auto& call : library.Calls()) {
    EXPECT_NE(call.address, Global::Buffer_Envio.data());
    EXPECT_EQ(ByteMismatch(call.block, sent), "");
  }
  EXPECT_EQ(ByteMismatch(Global::Buffer_Envio, kZero), "");
  // Buffer_Envio is zeroed only after the last attempt.
  for (const auto& envio : envioDuringCall) EXPECT_EQ(ByteMismatch(envio, sent), "");
}

TEST_F(CommandTransportTest, BufferEnvioIsZeroAfterEverySend) {
  for (const std::int32_t answer : {31, 21, 1, 33, 5}) {
    SCOPED_TRACE(answer);
    Global::Buffer_Envio.fill(0xAB);
    library.SetDefault(Op::Envia_Dados, answer);
    SendCommand(library, 1, 104, Global::Buffer_Envio);
    EXPECT_EQ(ByteMismatch(Global::Buffer_Envio, kZero), "");
  }
}

TEST_F(CommandTransportTest, LimpaBufferZeroesOnlyTheBufferAsked) {
  Global::Buffer_Envio.fill(1);
  Global::Buffer_Recebe.fill(2);
  Limpa_Buffer(false);
  EXPECT_EQ(ByteMismatch(Global::Buffer_Recebe, kZero), "");
  EXPECT_EQ(Global::Buffer_Envio[99], 1);
  Limpa_Buffer(true);
  EXPECT_EQ(ByteMismatch(Global::Buffer_Envio, kZero), "");
}

TEST_F(CommandTransportTest, LeEventoPollsOnceAndHandsBackTheAnswerUnchanged) {
  library.ScriptEvent({2, 0, 1, 2, 3});
  library.Script(Op::Recebe_Dados, {7});

  EXPECT_EQ(Le_Evento(library, 5, Global::Buffer_Recebe), 40);
  EXPECT_EQ(Global::Buffer_Recebe[0], 2);
  EXPECT_EQ(Global::Buffer_Recebe[4], 3);
  EXPECT_EQ(Le_Evento(library, 5, Global::Buffer_Recebe), 7);

  ASSERT_EQ(library.Calls().size(), 2u);
  const auto& call = library.Calls()[0];
  EXPECT_EQ(call.operation, Op::Recebe_Dados);
  EXPECT_EQ(call.terminal, 5);
  EXPECT_EQ(call.command, 207);
  EXPECT_EQ(call.length, 22);
  EXPECT_EQ(call.reserved, 0);
  EXPECT_EQ(call.address, Global::Buffer_Recebe.data());
}

}  // namespace
