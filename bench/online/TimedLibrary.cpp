#include "TimedLibrary.h"

template <class Call>
std::int32_t TimedLibrary::Record(LibraryCall::Kind kind, std::int32_t command, Call call) {
  const auto start = std::chrono::steady_clock::now();
  const std::int32_t result = call();
  calls_.push_back({kind, command, result, start, std::chrono::steady_clock::now()});
  return result;
}

std::int32_t TimedLibrary::InicializaCom(std::int32_t port, std::int32_t speed) {
  return Record(LibraryCall::Kind::Open, 0, [&] { return real_.InicializaCom(port, speed); });
}

std::int32_t TimedLibrary::Envia_Dados(std::int32_t terminal, std::uint8_t* block,
                                       std::int32_t command, std::int32_t length,
                                       std::int32_t reserved) {
  return Record(LibraryCall::Kind::Send, command,
                [&] { return real_.Envia_Dados(terminal, block, command, length, reserved); });
}

std::int32_t TimedLibrary::Recebe_Dados(std::int32_t terminal, std::uint8_t* block,
                                        std::int32_t command, std::int32_t length,
                                        std::int32_t reserved) {
  return Record(LibraryCall::Kind::Poll, command,
                [&] { return real_.Recebe_Dados(terminal, block, command, length, reserved); });
}

std::int32_t TimedLibrary::FinalizaCom() {
  return Record(LibraryCall::Kind::Close, 0, [&] { return real_.FinalizaCom(); });
}
