/*
 * Answers an event with four sends, reading the page fields between them, so a bad message time
 * raises its error after the beep and relay commands have gone out.
 */
#include "console/online/AutomaticReply.h"

#include "kavro2k.h"

void SendAutomaticReply(std::uint8_t terminal, ReadingWindow& window) {
  window.Send(terminal, K2K_CMD_SHORT_BEEP, Global::Buffer{});
  window.Send(terminal, K2K_CMD_RELAY1_TIMED, Global::Buffer{});

  const MessageFields message = window.TimedMessageFields();
  Global::Buffer data{};
  Monta_Mensagem(data, message.line1, message.line2, message.time);
  window.Send(terminal, K2K_CMD_MESSAGE, data);

  data.fill(0);
  StoreInputConfig(data, window.InputConfigFields());
  window.Send(terminal, K2K_CMD_INPUT_CONFIG, data);
}
