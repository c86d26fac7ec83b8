#include "link/CommandTransport.h"

#include <string_view>

#include "link/CommandTable.h"

namespace {

constexpr std::int32_t kAccepted = 31;
constexpr int kMaxAttempts = 3;

constexpr std::int32_t kPollCommand = 207;
constexpr std::int32_t kEventRecordLength = 22;

struct ResultText {
  std::string_view text;
  bool isError;
};

ResultText DescribeResult(std::int32_t result) {
  switch (result) {
    case 1:
      return {"Puerto serie no fu\xE9 inicializado!", true};
    case 21:
      return {"No hay respuesta!", true};
    case kAccepted:
      return {" Envio OK!", false};
    case 33:
      return {"Fallo de comunicaci\xF3n!", true};
    default:
      return {"", false};
  }
}

}  // namespace

void Limpa_Buffer(bool envio) {
  Global::Buffer& buffer = envio ? Global::Buffer_Envio : Global::Buffer_Recebe;
  buffer.fill(0);
}

std::int32_t Le_Evento(TerminalLibrary& lib, std::uint8_t terminal, Global::Buffer& block) {
  return lib.Recebe_Dados(terminal, block.data(), kPollCommand, kEventRecordLength, 0);
}

SendOutcome SendCommand(TerminalLibrary& lib, std::uint8_t terminal, std::uint8_t command,
                        Global::Buffer data) {
  const CommandInfo info = LookUpCommand(command);
  std::int32_t result = 0;
  for (int attempt = 0; result != kAccepted && attempt < kMaxAttempts; ++attempt) {
    result = lib.Envia_Dados(terminal, data.data(), command, info.dataLength, 0);
  }
  Limpa_Buffer(true);

  const ResultText text = DescribeResult(result);
  std::string status(info.prefix);
  status += text.text;
  return {result, std::move(status), text.isError};
}
