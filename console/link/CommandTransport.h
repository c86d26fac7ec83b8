// Sending a command to the terminal and polling it for an event.
#pragma once

#include <cstdint>
#include <string>

#include "console/link/Global.h"
#include "console/link/TerminalLibrary.h"

// Zeroes Buffer_Envio (envio true) or Buffer_Recebe (envio false).
void Limpa_Buffer(bool envio);

// One poll: Recebe_Dados(terminal, block, 207, 22, 0), its result unchanged.
// K2K_EVENT (40) means an event record was written into the first 22 bytes
// of block.
std::int32_t Le_Evento(TerminalLibrary& lib, std::uint8_t terminal, Global::Buffer& block);

struct SendOutcome {
  std::int32_t result;  // the last Envia_Dados result
  std::string status;   // Windows-1252: the command's prefix and the result's text
  bool isError;         // the status is shown as an error
};

// Sends a command with its data, up to three attempts until one answers
// K2K_ACCEPTED (31).
// The library is handed a private copy, so the caller's block is read and
// never written. Envia_Comando shows the wait cursor around it, then zeroes
// Buffer_Envio and shows the status.
SendOutcome SendCommand(TerminalLibrary& lib, std::uint8_t terminal, std::uint8_t command,
                        const Global::Buffer& data);
