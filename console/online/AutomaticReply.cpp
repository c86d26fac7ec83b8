#include "console/online/AutomaticReply.h"

#include "console/link/CommandTable.h"

void SendAutomaticReply(std::uint8_t terminal, ReadingWindow& window) {
  window.Send(terminal, command::kShortBeep, Global::Buffer{});
  window.Send(terminal, command::kRelay1Timed, Global::Buffer{});

  const MessageFields message = window.TimedMessageFields();
  Global::Buffer data{};
  Monta_Mensagem(data, message.line1, message.line2, message.time);
  window.Send(terminal, command::kMessage, data);

  data.fill(0);
  StoreInputConfig(data, window.InputConfigFields());
  window.Send(terminal, command::kInputConfig, data);
}
