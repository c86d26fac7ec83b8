#include "console/link/CommandTable.h"

CommandInfo LookUpCommand(std::uint8_t code) {
  switch (code) {
    case 1:
      return {"Acciona Rel\xE9 1 temporizado: ", 0};
    case 2:
      return {"Acciona Rel\xE9 2 temporizado: ", 0};
    case 4:
      return {"Acciona Rel\xE9 1 fijo: ", 0};
    case 5:
      return {"Acciona Rel\xE9 2 fijo: ", 0};
    case 6:
      return {"Deshabilita rel\xE9 1: ", 0};
    case 7:
      return {"Deshabilita rel\xE9 2: ", 0};
    case 8:
      return {"Bip Corto: ", 0};
    case 9:
      return {"Bip Largo: ", 0};
    case 12:
      return {"Libera Salida: ", 0};
    case 13:
      return {"Libera Entrada: ", 0};
    case 100:
      return {"Configuracion General: ", 50};
    case 104:
      return {"Mensaje: ", 33};
    case 107:
      return {"Configuracion de entradas: ", 5};
    default:
      return {"", 0};
  }
}
