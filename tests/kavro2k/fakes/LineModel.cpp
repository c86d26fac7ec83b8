/*
 * Models a serial line on a clock of its own, with two queues of bytes in flight, sorted by the
 * time they arrive. A host write fills the queue toward the terminals without moving time.
 * Waiting, in a read, a drain or a sleep, runs Advance, which gives due bytes to the far end; its
 * replies come back through Answered into the queue toward the host. Random impairments draw from
 * one seeded generator, so the same calls in the same order give the same run. Nothing here locks,
 * so a model belongs to one thread.
 */
#include "LineModel.h"

#include <algorithm>

#include "RequestReader.h"
#include "common/protocol/Timing.h"

namespace kavro::test {

using k2k::IoResult;

namespace {

// Kavro terminals: a request is a good frame, ended by its last byte or by a gap.
class KavroTerminals final : public FarEnd {
 public:
  explicit KavroTerminals(FaultyTerminals& terminals) : terminals_(terminals) {}

  void SetSpeed(std::uint32_t speed) override { reader_.SetSpeed(speed); }
  // If the byte completes a frame, the answer is given inside this call, timed from that byte. An
  // empty answer is dropped later, in Answered.
  void Hear(std::uint8_t byte, Clock::time_point at, const Answer& answer) override {
    reader_.Push(byte, at,
                 [&](const protocol::Frame& frame) { answer(terminals_.Respond(frame, at)); });
  }
  std::optional<Clock::time_point> Deadline() const override { return reader_.Deadline(); }
  void Expire(Clock::time_point now, const Answer& answer) override {
    reader_.Expire(now,
                   [&](const protocol::Frame& frame) { answer(terminals_.Respond(frame, now)); });
  }

 private:
  FaultyTerminals& terminals_;
  sim::RequestReader reader_;
};

}  // namespace

class LineModel::Port final : public k2k::SerialPort {
 public:
  explicit Port(LineModel& line) : line_(line) {}
  // Lets the line be opened again; until then Open answers Busy. The line must outlive its port.
  ~Port() override { line_.port_ = nullptr; }

  // Returns with the clock unmoved: the bytes are merely scheduled, and Drain is what waits for
  // them to leave.
  IoResult Write(std::span<const std::uint8_t> bytes, Clock::time_point) override {
    if (!line_.plugged_) return IoResult::Gone;
    line_.HostWrites(bytes);
    return IoResult::Ok;
  }

  IoResult Drain(Clock::time_point deadline) override {
    if (!line_.plugged_) return IoResult::Gone;
    // With 10 ms of sending left and a deadline in 4 ms, the clock moves 4 ms and the result is
    // Timeout.
    line_.Advance(std::min(line_.hostSendsUntil_, deadline));
    return line_.now_ >= line_.hostSendsUntil_ ? IoResult::Ok : IoResult::Timeout;
  }

  // Returns as soon as at least one byte has arrived, without waiting to fill the buffer.
  IoResult Read(std::span<std::uint8_t> buffer, Clock::time_point deadline,
                std::size_t& got) override {
    got = 0;
    if (!line_.plugged_) return IoResult::Gone;
    auto& in = line_.toHost_;
    for (;;) {
      while (!in.empty() && in.front().at <= line_.now_ && got < buffer.size()) {
        // The arrival time on the wire, not the time of this read, so that the quiet time measured
        // in HostWrites is that of the line.
        line_.lastRead_ = in.front().at;
        buffer[got++] = in.front().byte;
        in.pop_front();
      }
      if (got > 0) return IoResult::Ok;
      if (line_.now_ >= deadline) return IoResult::Timeout;
      // Moves to the nearest event instead of straight to the deadline: a byte reaching the
      // terminals may bring a reply that arrives earlier, and a jump would return it too late.
      Clock::time_point next = deadline;
      if (!in.empty()) next = std::min(next, in.front().at);
      if (const auto event = line_.NextTerminalEvent()) next = std::min(next, *event);
      line_.Advance(next);
    }
  }

  IoResult FlushInput() override {
    if (!line_.plugged_) return IoResult::Gone;
    // Drops what has arrived by now. Bytes still in flight stay queued and reach a later read.
    auto& in = line_.toHost_;
    while (!in.empty() && in.front().at <= line_.now_) in.pop_front();
    return IoResult::Ok;
  }

 private:
  LineModel& line_;
};

LineModel::LineModel(FaultyTerminals& terminals, Impairments impairments)
    : LineModel(std::make_unique<KavroTerminals>(terminals), nullptr, impairments) {}

LineModel::LineModel(FarEnd& farEnd, Impairments impairments)
    : LineModel(nullptr, &farEnd, impairments) {}

// Exactly one of owned and farEnd is set. ownFarEnd_ is declared before farEnd_, so it is already
// filled when the reference is bound to it.
LineModel::LineModel(std::unique_ptr<FarEnd> owned, FarEnd* farEnd, Impairments impairments)
    : ownFarEnd_(std::move(owned)),
      farEnd_(ownFarEnd_ ? *ownFarEnd_ : *farEnd),
      impairments_(impairments),
      random_(impairments.seed),
      // Far from the clock's zero, as a real steady clock is.
      start_(Clock::time_point{} + std::chrono::hours{1}),
      now_(start_),
      hostSendsUntil_(start_),
      terminalSendsUntil_(start_) {}

LineModel::~LineModel() = default;

k2k::OpenOutcome LineModel::Open(const k2k::PortDescription&, const k2k::PortOptions& options,
                                 Clock::time_point) {
  if (!plugged_) return {nullptr, k2k::OpenResult::Missing};
  if (port_ != nullptr) return {nullptr, k2k::OpenResult::Busy};
  // Kept because the speed sets the time of a byte in both directions.
  options_ = options;
  farEnd_.SetSpeed(options.speed);
  auto port = std::make_unique<Port>(*this);
  // The caller owns the port; this plain pointer marks the line as taken until the port's
  // destructor clears it.
  port_ = port.get();
  return {std::move(port), k2k::OpenResult::Ok};
}

LineModel::Clock::duration LineModel::ByteTime() const {
  return protocol::WireTime(1, options_.speed);
}

// Chances of 0 and 1 draw no number, so an impairment that is switched off leaves the random
// sequence of the others as it was.
bool LineModel::Chance(double p) {
  if (p >= 1) return true;
  return p > 0 && std::uniform_real_distribution<double>(0, 1)(random_) < p;
}

std::vector<std::uint8_t> LineModel::Noise() {
  // One to four bytes, about a third of them start markers, so that noise often looks like the
  // start of a frame.
  std::vector<std::uint8_t> burst(1 + random_() % 4);
  for (auto& byte : burst) {
    byte = random_() % 3 == 0 ? protocol::kStartMarker : static_cast<std::uint8_t>(random_());
  }
  return burst;
}

void LineModel::Schedule(std::deque<Timed>& queue, Clock::time_point at, std::uint8_t byte) {
  // Bytes with equal times keep the order they were added in. Sorting is needed because echoes and
  // replies share a queue: an echo due at 7 ms goes in front of a reply byte already queued for 9
  // ms.
  const auto place = std::upper_bound(queue.begin(), queue.end(), at,
                                      [](Clock::time_point t, const Timed& e) { return t < e.at; });
  queue.insert(place, Timed{at, byte});
}

void LineModel::DelayReplies(std::vector<std::chrono::microseconds> delays) {
  // Replaces delays not yet used; CutRequests does the same with its list.
  delays_.assign(delays.begin(), delays.end());
}

void LineModel::CutRequests(std::vector<std::size_t> keep) {
  cuts_.assign(keep.begin(), keep.end());
}

void LineModel::SendTowardTerminals(const std::vector<std::uint8_t>& bytes) {
  Advance(Put(bytes));
}

LineModel::Clock::time_point LineModel::Put(const std::vector<std::uint8_t>& bytes) {
  // Starts once the bytes already on the line have passed. With no bytes, that moment is returned.
  Clock::time_point at = std::max(now_, hostSendsUntil_);
  for (std::uint8_t byte : bytes) {
    at += ByteTime();
    Schedule(toTerminals_, at, byte);
  }
  hostSendsUntil_ = at;
  return at;
}

void LineModel::HostWrites(std::span<const std::uint8_t> bytes) {
  // Before the host has read anything there is nothing to measure from. A last byte at 10 ms and a
  // request at 14 ms give 4 ms, kept if it is the shortest so far.
  if (lastRead_) {
    const Clock::duration quiet = now_ - *lastRead_;
    shortestQuiet_ = shortestQuiet_ ? std::min(*shortestQuiet_, quiet) : quiet;
  }
  // Put moves the end of sending, so the request below starts after the noise. The noise is not
  // echoed to the host.
  if (Chance(impairments_.noise)) Put(Noise());
  std::size_t reaching = bytes.size();
  if (!cuts_.empty()) {
    // An entry is used up by one write, and the minimum makes kWhole mean the full length. While
    // entries remain, the random cut is not tried.
    reaching = std::min(cuts_.front(), reaching);
    cuts_.pop_front();
  } else if (bytes.size() > 1 && Chance(impairments_.cutRequest)) {
    // From 1 to one less than the length: 8 bytes leave between 1 and 7.
    reaching = 1 + random_() % (bytes.size() - 1);
  }
  Clock::time_point at = std::max(now_, hostSendsUntil_);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Time passes for the bytes cut off as well, and the echo carries them: the host has sent its
    // whole request, and the loss is at the far end.
    at += ByteTime();
    if (i < reaching) Schedule(toTerminals_, at, bytes[i]);
    if (impairments_.echo) Schedule(toHost_, at, bytes[i]);
  }
  hostSendsUntil_ = at;
}

void LineModel::Answered(std::vector<std::uint8_t> reply, Clock::time_point at) {
  // A lost or empty reply leaves before the delay list, so the next delay goes to a reply that is
  // really sent.
  if (reply.empty() || Chance(impairments_.loseReply)) return;
  auto delay = impairments_.turnaround + impairments_.replyDelay;
  if (!delays_.empty()) {
    delay += delays_.front();
    delays_.pop_front();
  }
  if (Chance(impairments_.lateReply)) {
    // The added 1 makes lateBy itself possible, and keeps the divisor from being zero when lateBy
    // is 0.
    delay += std::chrono::microseconds(random_() % (impairments_.lateBy.count() + 1));
  }
  if (Chance(impairments_.damageReply)) {
    const std::size_t index = random_() % reply.size();
    // The mask lies between 1 and 255, so the byte does change.
    reply[index] ^= static_cast<std::uint8_t>(1 + random_() % 255);
  }
  std::vector<std::uint8_t> sent;
  if (Chance(impairments_.noise)) sent = Noise();
  if (Chance(impairments_.strayMarker)) sent.push_back(protocol::kStartMarker);
  sent.insert(sent.end(), reply.begin(), reply.end());
  // Replies do not overlap: one due at 10.5 ms, while an earlier one lasts until 12 ms, starts at
  // 12 ms.
  Clock::time_point start = std::max(at + delay, terminalSendsUntil_);
  // Reads the first four bytes of the reply, so it needs a reply at least that long.
  if (Chance(impairments_.cutReply)) {
    // A header declaring 50 data bytes, 3 of them, and the line quiet for
    // longer than a frame gap: the host must give that frame up and still
    // take the reply that follows.
    const std::vector<std::uint8_t> cut{
        protocol::kStartMarker, reply[1], reply[2], reply[3], 50, 1, 2, 3};
    for (std::uint8_t byte : cut) {
      start += ByteTime();
      Schedule(toHost_, start, byte);
    }
    // At low speeds six byte times are longer than 30 ms, and the pause grows with them.
    start += std::max<Clock::duration>(std::chrono::milliseconds(30), 6 * ByteTime());
  }
  for (std::uint8_t byte : sent) {
    start += ByteTime();
    Schedule(toHost_, start, byte);
  }
  terminalSendsUntil_ = start;
}

// The earlier of the far end's deadline and the next byte due there; empty when neither exists.
std::optional<LineModel::Clock::time_point> LineModel::NextTerminalEvent() const {
  std::optional<Clock::time_point> next = farEnd_.Deadline();
  if (!toTerminals_.empty() && (!next || toTerminals_.front().at < *next)) {
    next = toTerminals_.front().at;
  }
  return next;
}

void LineModel::Advance(Clock::time_point until) {
  const FarEnd::Answer answer = [this](std::vector<std::uint8_t> reply) {
    // Uses the clock as it stands when the far end answers, which is the time of the event being
    // handled.
    Answered(std::move(reply), now_);
  };
  // Asked again after each event, because handling one can set, move or clear the far end's
  // deadline.
  while (const auto next = NextTerminalEvent()) {
    if (*next > until) break;
    // An event that is already overdue is handled at the present time, since the clock does not
    // run backwards.
    now_ = std::max(now_, *next);
    // A byte due at the very moment of the deadline is heard first, so it still counts for the
    // frame in progress.
    if (!toTerminals_.empty() && toTerminals_.front().at <= now_) {
      const std::uint8_t byte = toTerminals_.front().byte;
      toTerminals_.pop_front();
      farEnd_.Hear(byte, now_, answer);
    } else {
      farEnd_.Expire(now_, answer);
    }
  }
  // Covers the rest of the wait after the last event; a time already past leaves the clock alone.
  now_ = std::max(now_, until);
}

}  // namespace kavro::test
