#include "tests/support/ScriptedLibrary.h"

#include <algorithm>
#include <cstring>

void ScriptedLibrary::Script(Operation operation, std::initializer_list<std::int32_t> results) {
  for (const std::int32_t result : results) ScriptOf(operation).queue.push_back({result, {}});
}

void ScriptedLibrary::SetDefault(Operation operation, std::int32_t result) {
  ScriptOf(operation).fallback = result;
}

void ScriptedLibrary::ScriptEvent(std::span<const std::uint8_t> record) {
  const std::size_t size = std::min(record.size(), Global::kBufferSize);
  recebe_.queue.push_back(
      {K2K_EVENT, std::vector<std::uint8_t>(record.begin(), record.begin() + size)});
}

void ScriptedLibrary::ScriptEvent(std::initializer_list<std::uint8_t> record) {
  ScriptEvent(std::span<const std::uint8_t>(record.begin(), record.size()));
}

std::vector<ScriptedLibrary::Call> ScriptedLibrary::CallsOf(Operation operation) const {
  std::vector<Call> matching;
  std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(matching),
               [operation](const Call& call) { return call.operation == operation; });
  return matching;
}

std::int32_t ScriptedLibrary::InicializaCom(std::int32_t port, std::int32_t speed) {
  Call call{Operation::InicializaCom};
  call.port = port;
  call.speed = speed;
  Record(call);
  return NextAnswer(Operation::InicializaCom).result;
}

std::int32_t ScriptedLibrary::Envia_Dados(std::int32_t terminal, std::uint8_t* block,
                                          std::int32_t command, std::int32_t length,
                                          std::int32_t reserved) {
  RecordBlockCall(Operation::Envia_Dados, terminal, block, command, length, reserved);
  return NextAnswer(Operation::Envia_Dados).result;
}

std::int32_t ScriptedLibrary::Recebe_Dados(std::int32_t terminal, std::uint8_t* block,
                                           std::int32_t command, std::int32_t length,
                                           std::int32_t reserved) {
  RecordBlockCall(Operation::Recebe_Dados, terminal, block, command, length, reserved);
  const Answer answer = NextAnswer(Operation::Recebe_Dados);
  if (!answer.record.empty() && block != nullptr) {
    std::memcpy(block, answer.record.data(), answer.record.size());
  }
  return answer.result;
}

std::int32_t ScriptedLibrary::FinalizaCom() {
  Record(Call{Operation::FinalizaCom});
  return NextAnswer(Operation::FinalizaCom).result;
}

ScriptedLibrary::Script_& ScriptedLibrary::ScriptOf(Operation operation) {
  switch (operation) {
    case Operation::InicializaCom:
      return inicializa_;
    case Operation::Envia_Dados:
      return envia_;
    case Operation::Recebe_Dados:
      return recebe_;
    case Operation::FinalizaCom:
      break;
  }
  return finaliza_;
}

ScriptedLibrary::Answer ScriptedLibrary::NextAnswer(Operation operation) {
  Script_& script = ScriptOf(operation);
  if (script.queue.empty()) return {script.fallback, {}};
  Answer answer = std::move(script.queue.front());
  script.queue.pop_front();
  return answer;
}

void ScriptedLibrary::RecordBlockCall(Operation operation, std::int32_t terminal,
                                      const std::uint8_t* block, std::int32_t command,
                                      std::int32_t length, std::int32_t reserved) {
  Call call{operation, terminal, command, length, reserved};
  if (block != nullptr) std::memcpy(call.block.data(), block, Global::kBufferSize);
  call.address = block;
  Record(call);
}

void ScriptedLibrary::Record(const Call& call) {
  calls_.push_back(call);
  if (onCall) onCall(call);
}
