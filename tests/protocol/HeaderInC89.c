/* kavro2k.h as a C89 caller sees it: every name a constant expression, in an
 * array size and in case labels. Compiled with -std=c89 -pedantic-errors. */
#include "kavro2k.h"

int HeaderInC89RecordLength(void);

static int IsCommand(int code) {
  switch (code) {
    case K2K_CMD_RELAY1_TIMED:
    case K2K_CMD_RELAY2_TIMED:
    case K2K_CMD_RELAY1_ON:
    case K2K_CMD_RELAY2_ON:
    case K2K_CMD_RELAY1_OFF:
    case K2K_CMD_RELAY2_OFF:
    case K2K_CMD_SHORT_BEEP:
    case K2K_CMD_LONG_BEEP:
    case K2K_CMD_RELEASE_EXIT:
    case K2K_CMD_RELEASE_ENTRY:
    case K2K_CMD_GENERAL_CONFIG:
    case K2K_CMD_MESSAGE:
    case K2K_CMD_INPUT_CONFIG:
    case K2K_CMD_POLL:
      return 1;
    default:
      return 0;
  }
}

int HeaderInC89RecordLength(void) {
  uint8_t record[K2K_RECORD_LENGTH];
  uint8_t
      message[K2K_CMD_MESSAGE_LENGTH + K2K_CMD_GENERAL_CONFIG_LENGTH + K2K_CMD_INPUT_CONFIG_LENGTH];
  enum k2k_source source = K2K_SOURCE_KEYPAD;
  enum k2k_kind kind = K2K_KIND_HASH;
  (void)message;
  (void)source;
  (void)kind;
  record[K2K_RECORD_SOURCE] = K2K_SOURCE_TURNSTILE;
  record[K2K_RECORD_KIND] = K2K_KIND_STAR;
  record[K2K_RECORD_FIRST_DIGIT + K2K_RECORD_DIGITS - 1] = K2K_RECORD_EMPTY_SLOT;
  return IsCommand(K2K_CMD_POLL) ? (int)sizeof record : 0;
}
