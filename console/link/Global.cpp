/*
 * Defines the shared link state; both buffers start out zeroed.
 */
#include "console/link/Global.h"

namespace Global {

std::int32_t Porta_Serial = 3;
std::int32_t Velocidade = 9600;
bool Serial_Iniciada = false;
Buffer Buffer_Envio{};
Buffer Buffer_Recebe{};

}  // namespace Global
