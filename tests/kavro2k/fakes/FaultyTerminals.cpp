/*
 * Answers request frames through the simulator's terminals and spoils the replies as the test has
 * asked. Respond logs a request, takes the next queued fault, lets the terminal handle the frame
 * and passes the reply to Encode, which changes either the frame before encoding or the bytes
 * after it. The public methods take one mutex, because a test may call them while another thread
 * is in Respond.
 */
#include "FaultyTerminals.h"

namespace kavro::test {
namespace {

using protocol::Frame;
using protocol::ReplyKind;

}  // namespace

FaultyTerminals::FaultyTerminals(const std::set<std::uint8_t>& addresses) {
  // The listener base is private, so the conversion works inside this class but not inside
  // make_unique; it is done here and the reference passed on.
  sim::TerminalListener& listener = *this;
  for (std::uint8_t address : addresses) {
    terminals_.emplace(address, std::make_unique<sim::Terminal>(address, listener));
  }
}

FaultyTerminals::~FaultyTerminals() = default;

// An address that was not given to the constructor makes at() throw std::out_of_range.
void FaultyTerminals::QueueEvent(std::uint8_t address, const EventRecord& record) {
  std::lock_guard lock(mutex_);
  terminals_.at(address)->QueueEvent(record);
}

void FaultyTerminals::SetSilent(std::uint8_t address, bool silent) {
  std::lock_guard lock(mutex_);
  terminals_.at(address)->SetSilent(silent);
}

void FaultyTerminals::InjectFault(Fault fault, int count) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) faults_.push_back(fault);
}

// Returns a copy made under the lock, so the caller can go through it while more requests arrive.
std::vector<Frame> FaultyTerminals::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<Frame> FaultyTerminals::CarriedOut() {
  std::lock_guard lock(mutex_);
  return carriedOut_;
}

std::size_t FaultyTerminals::EventsQueued(std::uint8_t address) {
  std::lock_guard lock(mutex_);
  return terminals_.at(address)->events().size();
}

std::vector<std::uint8_t> FaultyTerminals::Respond(const Frame& frame,
                                                   std::chrono::steady_clock::time_point now) {
  std::lock_guard lock(mutex_);
  const auto it = terminals_.find(frame.address);
  // Frames for others leave before the fault queue is touched: an injected fault waits for a
  // request to one of these terminals.
  if (frame.isReply() || it == terminals_.end()) return {};
  received_.push_back(frame);
  Fault fault = Fault::None;
  if (!faults_.empty()) {
    fault = faults_.front();
    faults_.pop_front();
  }
  // Handled even when the fault is Silent, so the terminal's state moves on and the host's repeat
  // meets a request already dealt with. The fault is used up even if the terminal gives no reply.
  const auto reply = it->second->Handle(frame, now);
  if (!reply || fault == Fault::Silent) return {};
  return Encode(*reply, fault);
}

std::vector<std::uint8_t> FaultyTerminals::Encode(const Frame& original, Fault fault) {
  Frame reply = original;
  switch (fault) {
    case Fault::WrongAddress:
      // Address 1 becomes 2, and 255 wraps to 0. The CRC is computed later, so the frame is well
      // formed and just the address is wrong.
      reply.address = static_cast<std::uint8_t>(reply.address + 1);
      break;
    case Fault::WrongSequence:
      reply.control ^= protocol::kControlSequence;
      break;
    case Fault::WrongKind: {
      const EventRecord record{};
      reply = reply.kind() == ReplyKind::Ack ? protocol::MakeReply(reply, ReplyKind::Event, record)
                                             : protocol::MakeReply(reply, ReplyKind::Ack);
      // MakeReply is handed a reply here in place of a request, so the reply bit is set
      // explicitly.
      reply.control |= protocol::kControlReply;
      break;
    }
    // The others change the bytes on the wire, below.
    case Fault::None:
    case Fault::Silent:
    case Fault::CorruptCrc:
    case Fault::Cut:
    case Fault::Garbage:
    case Fault::Late:
    case Fault::CorruptBefore:
    case Fault::CutBefore:
      break;
  }
  std::array<std::uint8_t, protocol::kMaxFrame> wire{};
  std::size_t size = protocol::EncodeFrame(reply, wire);
  std::vector<std::uint8_t> out;
  // Takes over a held-back reply and leaves late_ empty, so it goes out once, ahead of this one.
  // With two Late faults in a row, the second call sends the first reply and holds back the
  // second.
  out.swap(late_);
  if (fault == Fault::CorruptBefore || fault == Fault::CutBefore) {
    const std::size_t copy = fault == Fault::CutBefore ? 4 : size;
    out.insert(out.end(), wire.begin(), wire.begin() + copy);
    // Changes the last byte of the copy; wire stays intact and follows as the good reply.
    if (fault == Fault::CorruptBefore) out.back() ^= 0x5A;
  }
  // Done after encoding, so that the CRC no longer matches the bytes before it.
  if (fault == Fault::CorruptCrc) wire[size - 1] ^= 0x5A;
  if (fault == Fault::Cut) size = 4;
  if (fault == Fault::Garbage) {
    wire.fill(0x11);
    size = 9;
  }
  if (fault == Fault::Late) {
    late_.assign(wire.begin(), wire.begin() + size);
  } else {
    out.insert(out.end(), wire.begin(), wire.begin() + size);
  }
  return out;
}

}  // namespace kavro::test
