// A TerminalLibrary that passes every call on to another and keeps, for each one, what it
// was, what it answered and when it started and returned. The console's ticks all run on
// its one thread, so the record needs no lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "console/link/TerminalLibrary.h"

struct LibraryCall {
  enum class Kind { Open, Send, Poll, Close };
  Kind kind;
  std::int32_t command;
  std::int32_t result;
  std::chrono::steady_clock::time_point start, end;
};

class TimedLibrary final : public TerminalLibrary {
 public:
  explicit TimedLibrary(TerminalLibrary& real) : real_(real) {}

  std::int32_t InicializaCom(std::int32_t port, std::int32_t speed) override;
  std::int32_t Envia_Dados(std::int32_t terminal, std::uint8_t* block, std::int32_t command,
                           std::int32_t length, std::int32_t reserved) override;
  std::int32_t Recebe_Dados(std::int32_t terminal, std::uint8_t* block, std::int32_t command,
                            std::int32_t length, std::int32_t reserved) override;
  std::int32_t FinalizaCom() override;

  const std::vector<LibraryCall>& calls() const { return calls_; }
  void Clear() { calls_.clear(); }

 private:
  template <class Call>
  std::int32_t Record(LibraryCall::Kind kind, std::int32_t command, Call call);

  TerminalLibrary& real_;
  std::vector<LibraryCall> calls_;
};
