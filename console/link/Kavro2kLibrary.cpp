// The real communication library behind the console's seam.
#include "console/link/TerminalLibrary.h"
#include "kavro2k.h"

namespace {

// Forwards each call to the C function of the same name, arguments and result unchanged. The
// leading :: matters: without it the name would find the member itself and the call would recurse.
class Kavro2k final : public TerminalLibrary {
 public:
  std::int32_t InicializaCom(std::int32_t port, std::int32_t speed) override {
    return ::InicializaCom(port, speed);
  }
  std::int32_t Envia_Dados(std::int32_t terminal, std::uint8_t* block, std::int32_t command,
                           std::int32_t length, std::int32_t reserved) override {
    return ::Envia_Dados(terminal, block, command, length, reserved);
  }
  std::int32_t Recebe_Dados(std::int32_t terminal, std::uint8_t* block, std::int32_t command,
                            std::int32_t length, std::int32_t reserved) override {
    return ::Recebe_Dados(terminal, block, command, length, reserved);
  }
  std::int32_t FinalizaCom() override { return ::FinalizaCom(); }
};

}  // namespace

// The object is built on the first call and lasts until the program exits, so callers may keep the
// reference.
TerminalLibrary& Kavro2kLibrary() {
  static Kavro2k library;
  return library;
}
