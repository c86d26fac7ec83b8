// The one way into the terminal communication library. The console holds a
// TerminalLibrary& and never calls the library's C functions directly, so a
// test can put a scripted library in its place.
#pragma once

#include <cstdint>

class TerminalLibrary {
 public:
  virtual ~TerminalLibrary() = default;

  virtual std::int32_t InicializaCom(std::int32_t port, std::int32_t speed) = 0;
  virtual std::int32_t Envia_Dados(std::int32_t terminal, std::uint8_t* block, std::int32_t command,
                                   std::int32_t length, std::int32_t reserved) = 0;
  virtual std::int32_t Recebe_Dados(std::int32_t terminal, std::uint8_t* block,
                                    std::int32_t command, std::int32_t length,
                                    std::int32_t reserved) = 0;
  virtual std::int32_t FinalizaCom() = 0;
};

// The real library, libkavro2k (KAVRO2K.DLL on Windows), linked by name.
TerminalLibrary& Kavro2kLibrary();
