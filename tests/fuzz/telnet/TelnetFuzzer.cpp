// Any bytes from a serial device server, into the Telnet / RFC 2217 codec. The first byte
// says where to split the rest: the codec gives the same data, answers and subnegotiations
// however the stream is cut, never answers more than once per command it reads, and line
// data sent through Escape comes back unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "net/TelnetCodec.h"

using kavro::k2k::telnet::Codec;
using kavro::k2k::telnet::ComPortReply;

namespace {

struct Outcome {
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> replies;
  std::vector<ComPortReply> answers;
};

Outcome Run(std::span<const std::uint8_t> bytes, std::size_t step) {
  Codec codec;
  codec.Start();
  Outcome outcome;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    codec.Receive(bytes.subspan(at, std::min(step, bytes.size() - at)), outcome.data);
    const auto replies = codec.TakeReplies();
    outcome.replies.insert(outcome.replies.end(), replies.begin(), replies.end());
    for (auto& answer : codec.TakeComPortReplies()) outcome.answers.push_back(std::move(answer));
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = data[0] % 7 + 1;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);

  const Outcome whole = Run(bytes, bytes.size() + 1);
  const Outcome cut = Run(bytes, step);
  if (whole.data != cut.data || whole.replies != cut.replies) __builtin_trap();
  if (whole.answers.size() != cut.answers.size()) __builtin_trap();
  for (std::size_t i = 0; i < whole.answers.size(); ++i) {
    if (whole.answers[i].command != cut.answers[i].command ||
        whole.answers[i].value != cut.answers[i].value ||
        whole.answers[i].value.size() > kavro::k2k::telnet::kMaxSubnegotiation) {
      __builtin_trap();
    }
  }
  // Each answer is three bytes and answers a command of three bytes or more.
  if (whole.data.size() > bytes.size() || whole.replies.size() % 3 != 0 ||
      whole.replies.size() > bytes.size()) {
    __builtin_trap();
  }

  std::vector<std::uint8_t> escaped;
  Codec::Escape(bytes, escaped);
  Codec fresh;
  std::vector<std::uint8_t> back;
  fresh.Receive(escaped, back);
  if (!std::equal(back.begin(), back.end(), bytes.begin(), bytes.end())) __builtin_trap();
  return 0;
}
