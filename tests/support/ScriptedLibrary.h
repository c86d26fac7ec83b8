// A TerminalLibrary for tests: every answer is scripted per operation and
// every call is recorded with the block as the library was handed it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

#include "console/link/Global.h"
#include "console/link/TerminalLibrary.h"
#include "kavro2k.h"

class ScriptedLibrary : public TerminalLibrary {
 public:
  enum class Operation { InicializaCom, Envia_Dados, Recebe_Dados, FinalizaCom };

  struct Call {
    Operation operation;
    // Envia_Dados and Recebe_Dados; zero otherwise.
    std::int32_t terminal = 0;
    std::int32_t command = 0;
    std::int32_t length = 0;
    std::int32_t reserved = 0;
    Global::Buffer block{};                 // all 100 bytes as passed, before any answer
    const std::uint8_t* address = nullptr;  // the block's address as passed
    // InicializaCom; zero otherwise.
    std::int32_t port = 0;
    std::int32_t speed = 0;
  };

  // Answers given in order, one per call of the operation; once they are used
  // up, the operation answers its default.
  void Script(Operation operation, std::initializer_list<std::int32_t> results);
  // Defaults: InicializaCom K2K_OPENED, Envia_Dados K2K_ACCEPTED, Recebe_Dados 0,
  // FinalizaCom 0.
  void SetDefault(Operation operation, std::int32_t result);
  // Queues one Recebe_Dados answer of K2K_EVENT that writes record (at most 100
  // bytes) at the start of the block.
  void ScriptEvent(std::span<const std::uint8_t> record);
  void ScriptEvent(std::initializer_list<std::uint8_t> record);

  // Runs inside every call, after it is recorded and before it answers (a test
  // can look at the window while the library "blocks").
  std::function<void(const Call&)> onCall;

  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<Call> CallsOf(Operation operation) const;
  void ClearCalls() { calls_.clear(); }

  std::int32_t InicializaCom(std::int32_t port, std::int32_t speed) override;
  std::int32_t Envia_Dados(std::int32_t terminal, std::uint8_t* block, std::int32_t command,
                           std::int32_t length, std::int32_t reserved) override;
  std::int32_t Recebe_Dados(std::int32_t terminal, std::uint8_t* block, std::int32_t command,
                            std::int32_t length, std::int32_t reserved) override;
  std::int32_t FinalizaCom() override;

 private:
  struct Answer {
    std::int32_t result;
    std::vector<std::uint8_t> record;  // written into the block (Recebe_Dados only)
  };
  struct Script_ {
    std::deque<Answer> queue;
    std::int32_t fallback;
  };

  Script_& ScriptOf(Operation operation);
  Answer NextAnswer(Operation operation);
  void Record(const Call& call);
  // Records a call that hands over a block, with the block's bytes as passed.
  void RecordBlockCall(Operation operation, std::int32_t terminal, const std::uint8_t* block,
                       std::int32_t command, std::int32_t length, std::int32_t reserved);

  Script_ inicializa_{{}, K2K_OPENED};
  Script_ envia_{{}, K2K_ACCEPTED};
  Script_ recebe_{{}, 0};
  Script_ finaliza_{{}, 0};
  std::vector<Call> calls_;
};
