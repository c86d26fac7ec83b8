#include "console/link/CommandTable.h"

#include "kavro2k.h"

// The switch names every code of enum k2k_command: a code added to kavro2k.h and not here
// does not build, whatever the warning options.
#pragma GCC diagnostic error "-Wswitch"
#pragma GCC diagnostic error "-Wswitch-enum"

CommandInfo LookUpCommand(std::uint8_t code) {
  switch (static_cast<k2k_command>(code)) {
    case K2K_CMD_RELAY1_TIMED:
      return {"Acciona Rel\xE9 1 temporizado: ", K2K_CMD_RELAY1_TIMED_LENGTH};
    case K2K_CMD_RELAY2_TIMED:
      return {"Acciona Rel\xE9 2 temporizado: ", K2K_CMD_RELAY2_TIMED_LENGTH};
    case K2K_CMD_RELAY1_ON:
      return {"Acciona Rel\xE9 1 fijo: ", K2K_CMD_RELAY1_ON_LENGTH};
    case K2K_CMD_RELAY2_ON:
      return {"Acciona Rel\xE9 2 fijo: ", K2K_CMD_RELAY2_ON_LENGTH};
    case K2K_CMD_RELAY1_OFF:
      return {"Deshabilita rel\xE9 1: ", K2K_CMD_RELAY1_OFF_LENGTH};
    case K2K_CMD_RELAY2_OFF:
      return {"Deshabilita rel\xE9 2: ", K2K_CMD_RELAY2_OFF_LENGTH};
    case K2K_CMD_SHORT_BEEP:
      return {"Bip Corto: ", K2K_CMD_SHORT_BEEP_LENGTH};
    case K2K_CMD_LONG_BEEP:
      return {"Bip Largo: ", K2K_CMD_LONG_BEEP_LENGTH};
    case K2K_CMD_RELEASE_EXIT:
      return {"Libera Salida: ", K2K_CMD_RELEASE_EXIT_LENGTH};
    case K2K_CMD_RELEASE_ENTRY:
      return {"Libera Entrada: ", K2K_CMD_RELEASE_ENTRY_LENGTH};
    case K2K_CMD_GENERAL_CONFIG:
      return {"Configuracion General: ", K2K_CMD_GENERAL_CONFIG_LENGTH};
    case K2K_CMD_MESSAGE:
      return {"Mensaje: ", K2K_CMD_MESSAGE_LENGTH};
    case K2K_CMD_INPUT_CONFIG:
      return {"Configuracion de entradas: ", K2K_CMD_INPUT_CONFIG_LENGTH};
    case K2K_CMD_POLL:
      // Recebe_Dados's code, which no button sends.
      break;
  }
  // The poll, and a code kavro2k.h does not list (no caller sends one): no words, no data.
  return {"", 0};
}
