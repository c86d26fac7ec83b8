// The link settings and the two buffers shared by everything that talks to
// the terminal. They live for the whole run.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace Global {

inline constexpr std::size_t kBufferSize = 100;
using Buffer = std::array<std::uint8_t, kBufferSize>;

extern std::int32_t Porta_Serial;  // serial port number, 3 until the settings say otherwise
extern std::int32_t Velocidade;    // line speed in bit/s, 9600 until the settings say otherwise
extern bool Serial_Iniciada;       // true while the link is open
extern Buffer Buffer_Envio;        // command data is assembled here; zero when no send is prepared
extern Buffer Buffer_Recebe;       // the poll writes the event record here

}  // namespace Global
