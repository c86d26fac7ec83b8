/*
 * Carries commands and polls to the terminal through TerminalLibrary. A send looks up the
 * command's words and data length, repeats the call until it is accepted or the attempts run out,
 * and joins the words with those for the last result.
 */
#include "console/link/CommandTransport.h"

#include <string_view>

#include "console/link/CommandTable.h"
#include "kavro2k.h"

namespace {

constexpr int kMaxAttempts = 3;

struct ResultText {
  std::string_view text;
  bool isError;
};

ResultText DescribeResult(std::int32_t result) {
  switch (result) {
    case K2K_NOT_INITIALISED:
      return {"Puerto serie no fu\xE9 inicializado!", true};
    case K2K_NO_RESPONSE:
      return {"No hay respuesta!", true};
    case K2K_ACCEPTED:
      return {" Envio OK!", false};
    case K2K_COMMUNICATION_FAILURE:
      return {"Fallo de comunicaci\xF3n!", true};
    default:
      // An unlisted result adds no words, so the status is the bare prefix and is not marked as an
      // error.
      return {"", false};
  }
}

}  // namespace

void Limpa_Buffer(bool envio) {
  Global::Buffer& buffer = envio ? Global::Buffer_Envio : Global::Buffer_Recebe;
  buffer.fill(0);
}

std::int32_t Le_Evento(TerminalLibrary& lib, std::uint8_t terminal, Global::Buffer& block) {
  return lib.Recebe_Dados(terminal, block.data(), K2K_CMD_POLL, K2K_RECORD_LENGTH, 0);
}

SendOutcome SendCommand(TerminalLibrary& lib, std::uint8_t terminal, std::uint8_t command,
                        const Global::Buffer& data) {
  const CommandInfo info = LookUpCommand(command);
  Global::Buffer copy = data;
  // Any start value other than K2K_ACCEPTED (31) will do; with 31 the loop would never send.
  std::int32_t result = 0;
  for (int attempt = 0; result != K2K_ACCEPTED && attempt < kMaxAttempts; ++attempt) {
    result = lib.Envia_Dados(terminal, copy.data(), command, info.dataLength, 0);
  }

  const ResultText text = DescribeResult(result);
  std::string status(info.prefix);
  status += text.text;
  return {result, std::move(status), text.isError};
}
