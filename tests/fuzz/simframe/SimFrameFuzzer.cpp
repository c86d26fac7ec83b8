// The simulator's side of the line without a pseudo-terminal: bytes from the host go through
// the frame decoder to the terminal they address, whose replies are encoded and put through
// the fault injector, as the simulator does with what it reads. The input is a little
// program: well-formed requests (any address, control, code and length, with a good CRC),
// raw line bytes, the clock moving on, events queued, terminals going silent.
//
// Every reply must be a good reply to its request: same address, the request's sequence
// bit, a known kind, an event record of 22 bytes with a known source, and it must encode
// and decode back to itself.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "EventRecord.h"
#include "Faults.h"
#include "Terminal.h"
#include "common/protocol/Frame.h"

using namespace kavro::sim;
using namespace kavro::protocol;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

class Listener : public TerminalListener {
 public:
  void OnLine(const std::string& line) override {
    Check(!line.empty() && line.find('\n') == std::string::npos);
  }
  void OnChanged(std::uint8_t) override {}
};

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool empty() const { return at_ >= size_; }
  std::uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

void CheckReply(const Frame& request, const Frame& reply) {
  Check(reply.isReply() && !reply.isReset());
  Check(reply.address == request.address && reply.sequence() == request.sequence());
  switch (reply.kind()) {
    case ReplyKind::Ack:
    case ReplyKind::NoEvent:
      Check(!request.isReset() && reply.length == 0);
      break;
    case ReplyKind::Nak:
      Check(reply.length == 0);
      break;
    case ReplyKind::ResetAck:
      Check(request.isReset() && reply.length == 1 && reply.data[0] == request.data[0]);
      break;
    case ReplyKind::Event:
      Check(request.code == kPollCommand && reply.length == kEventRecordSize);
      Check(reply.data[0] >= 1 && reply.data[0] <= 4);
      break;
    default:
      std::abort();
  }
  std::array<std::uint8_t, kMaxFrame> wire{};
  const std::size_t size = EncodeFrame(reply, wire);
  Check(size == kMinFrame + reply.length);
  FrameDecoder decoder;
  for (std::size_t i = 0; i + 1 < size; ++i) {
    Check(decoder.Push(wire[i]) == FrameDecoder::Result::NeedMore);
  }
  Check(decoder.Push(wire[size - 1]) == FrameDecoder::Result::Complete && decoder.frame() == reply);
}

struct Line {
  explicit Line(std::uint8_t faultByte)
      : faults(FaultRates{(faultByte & 3) * 0.1, ((faultByte >> 2) & 3) * 0.1,
                          ((faultByte >> 4) & 3) * 0.1},
               faultByte) {
    terminals[0].emplace(1, listener);
    terminals[1].emplace(2, listener);
  }

  Terminal* Find(std::uint8_t address) {
    for (auto& t : terminals) {
      if (t->address() == address) return &*t;
    }
    return nullptr;
  }

  // What the simulator does with each byte it reads from the line.
  void Take(std::uint8_t byte) {
    if (decoder.Push(byte) != FrameDecoder::Result::Complete) return;
    const Frame request = decoder.frame();
    if (request.isReply()) return;
    Terminal* t = Find(request.address);
    if (t == nullptr) return;
    const std::size_t queued = t->events().size();
    const auto reply = t->Handle(request, now);
    Check(t->events().size() <= queued);
    if (!reply) {
      Check(t->silent());
      return;
    }
    CheckReply(request, *reply);
    std::array<std::uint8_t, kMaxFrame> wire{};
    const std::size_t size = EncodeFrame(*reply, wire);
    std::vector<std::uint8_t> bytes(wire.begin(), wire.begin() + size);
    const std::string fault = faults.Apply(bytes);
    Check(bytes.size() <= size &&
          (fault.empty() ==
           (bytes.size() == size && std::equal(bytes.begin(), bytes.end(), wire.begin()))));
  }

  Listener listener;
  std::array<std::optional<Terminal>, 2> terminals;
  FaultInjector faults;
  FrameDecoder decoder;
  Clock::time_point now{};
};

void SendRequest(Line& line, Input& in) {
  const std::uint8_t pick = in.Next();
  Frame request;
  request.address = pick < 200 ? 1 + pick % 3 : in.Next();  // 1, 2 or a stranger
  request.control = in.Next();
  request.code = in.Next();
  const std::uint8_t length = in.Next();
  request.length = length % (kMaxData + 1);
  for (std::size_t i = 0; i < request.length; ++i) request.data[i] = in.Next();
  // Written by hand, so that control bits no frame may carry go out too, with a good CRC.
  std::vector<std::uint8_t> wire{kStartMarker, request.address, request.control, request.code,
                                 request.length};
  wire.insert(wire.end(), request.data.begin(), request.data.begin() + request.length);
  const std::uint16_t crc = Crc16(std::span<const std::uint8_t>(wire).subspan(1));
  wire.push_back(static_cast<std::uint8_t>(crc >> 8));
  wire.push_back(static_cast<std::uint8_t>(crc & 0xFF));
  for (std::uint8_t byte : wire) line.Take(byte);
}

void QueueEvent(Line& line, Input& in) {
  const std::uint8_t pick = in.Next();
  const auto source = static_cast<EventSource>(1 + pick % 4);
  static constexpr EventKind kinds[] = {EventKind::Entry, EventKind::Exit, EventKind::Hash,
                                        EventKind::Star};
  const EventKind kind = kinds[(pick >> 2) % 4];
  std::string digits(in.Next() % (kDigitSlots + 1), '0');
  for (char& c : digits) c = static_cast<char>('0' + in.Next() % 10);
  const EventRecord record = MakeEventRecord(source, kind, digits);
  Check(!DescribeEvent(record).empty());
  line.terminals[(pick >> 4) & 1]->QueueEvent(record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Line line(in.Next());
  while (!in.empty()) {
    switch (in.Next() % 8) {
      case 0:
      case 1:
      case 2:
      case 3:
        SendRequest(line, in);
        break;
      case 4:
        for (int n = in.Next() % 32; n > 0 && !in.empty(); --n) line.Take(in.Next());
        break;
      case 5: {
        line.now += std::chrono::milliseconds(in.Next() * 40);
        for (auto& t : line.terminals) {
          t->Tick(line.now);
          const auto next = t->NextDeadline();
          Check(!next || *next > line.now);
        }
        break;
      }
      case 6:
        QueueEvent(line, in);
        break;
      case 7: {
        Terminal& t = *line.terminals[in.Next() & 1];
        t.SetSilent(!t.silent());
        Check(!t.StateLine(line.now).empty());
        break;
      }
    }
  }
  return 0;
}
