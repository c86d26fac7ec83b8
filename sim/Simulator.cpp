#include "Simulator.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Overloaded.h"
#include "PortLink.h"
#include "common/portnames/PortFolder.h"
#include "common/protocol/Commands.h"
#include "common/protocol/Timing.h"

namespace kavro::sim {

Simulator::Simulator(SimulatorOptions options, SimulatorListener& listener)
    : options_(std::move(options)), listener_(listener), faults_(options_.faults, options_.seed) {
  for (std::uint8_t address : options_.terminals) {
    terminals_.emplace(address, std::make_unique<Terminal>(address, listener_));
  }
  if (options_.osdp) {
    for (auto& [address, t] : terminals_) {
      readers_.emplace(address, std::make_unique<OsdpReader>(*t, options_.osdpReader));
    }
  }
  for (std::uint8_t address : options_.silent) {
    if (Terminal* t = terminal(address)) t->SetSilent(true);
  }
}

Simulator::~Simulator() {
  CloseLine();
}

Terminal* Simulator::terminal(std::uint8_t address) {
  const auto it = terminals_.find(address);
  return it == terminals_.end() ? nullptr : it->second.get();
}

bool Simulator::OpenLine() {
  if (line_.isOpen()) return true;
  std::string error;
  std::string where;
  if (!options_.device.empty()) {
    if (!line_.OpenDevice(options_.device, options_.deviceSpeed, error)) {
      listener_.OnError(error);
      return false;
    }
    where = " speed " + std::to_string(options_.deviceSpeed);
  } else {
    const std::string folder = ports::RuntimePortFolder();
    if (!PreparePortFolder(folder, error) || !line_.Open(error)) {
      listener_.OnError(error);
      return false;
    }
    link_ = folder + "/COM" + std::to_string(options_.port);
    if (!PublishPort(link_, line_.slaveName(), options_.replace, error)) {
      listener_.OnError(error);
      line_.Close();
      return false;
    }
    publishedTarget_ = line_.slaveName();
    where = " on " + line_.slaveName() + " link " + link_;
    if (options_.heldSpeed) where += " speed " + std::to_string(*options_.heldSpeed);
  }
  reader_.Clear();
  scanner_.Reset();
  std::string list;
  for (const auto& [address, t] : terminals_) {
    list += (list.empty() ? "" : ",") + std::to_string(address);
  }
  listener_.OnLine("serving " + LineName() + where + " terminals " + list);
  listener_.OnLineOpenChanged(true);
  return true;
}

std::string Simulator::LineName() const {
  return options_.device.empty() ? "COM" + std::to_string(options_.port) : options_.device;
}

void Simulator::CloseLine() {
  if (!line_.isOpen()) return;
  if (!publishedTarget_.empty()) WithdrawPort(link_, publishedTarget_);
  line_.Close();
  publishedTarget_.clear();
  output_.clear();
  blocked_ = false;
  listener_.OnLine("closed " + LineName());
  listener_.OnLineOpenChanged(false);
}

bool Simulator::ReadLine(Clock::time_point now) {
  std::uint8_t buffer[512];
  for (;;) {
    const ssize_t n = read(line_.master(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (n <= 0) {
      listener_.OnError(std::string("line: ") + (n == 0 ? "end of file" : std::strerror(errno)));
      return false;
    }
    if (options_.heldSpeed && line_.speed() != *options_.heldSpeed) {
      // At another speed every byte is a framing error: nothing is heard, nothing answered.
      reader_.Clear();
      scanner_.Reset();
      continue;
    }
    if (options_.osdp) {
      // A bad packet is never answered; the scanner goes on hunting for the next SOM.
      if (!scanner_.inPacket()) {
        frameStart_ = now;
        frameBytes_ = 0;
      }
      frameBytes_ += static_cast<std::size_t>(n);
      scanner_.Push({buffer, static_cast<std::size_t>(n)}, [&](std::span<const std::uint8_t> p) {
        AnswerOsdp(p, now);
        return false;
      });
      WriteLine(now);
      continue;
    }
    reader_.SetSpeed(line_.speed());
    for (ssize_t i = 0; i < n; ++i) {
      if (!reader_.inFrame()) {
        frameStart_ = now;
        frameBytes_ = 0;
      }
      ++frameBytes_;
      // A bad frame is never answered; the reader goes on from the next start marker.
      reader_.Push(buffer[i], now, [&](const protocol::Frame& frame) { Answer(frame, now); });
    }
    WriteLine(now);
  }
}

void Simulator::Answer(const protocol::Frame& request, Clock::time_point now) {
  if (request.isReply()) return;
  Terminal* t = terminal(request.address);
  if (t == nullptr) return;
  const bool poll = request.code == protocol::kPollCommand && !request.isReset();
  const auto reply = t->Handle(request, now);
  if (!reply) return;
  if (poll && options_.showPolls &&
      reply->code == static_cast<std::uint8_t>(protocol::ReplyKind::NoEvent)) {
    listener_.OnLine("T" + std::to_string(request.address) + " poll none");
  }
  std::array<std::uint8_t, protocol::kMaxFrame> encoded{};
  const std::size_t size = protocol::EncodeFrame(*reply, encoded);
  Queue({encoded.begin(), encoded.begin() + size}, request.address, now);
}

void Simulator::AnswerOsdp(std::span<const std::uint8_t> packet, Clock::time_point now) {
  const std::uint8_t address = packet[1] & 0x7F;
  if ((packet[1] & osdp::kReplyBit) != 0) return;
  const auto it = readers_.find(address);
  if (it == readers_.end()) return;
  auto reply = it->second->Handle(packet, now);
  if (!reply) return;
  if (it->second->secure() && faults_.DamageMac(*reply)) {
    listener_.OnLine("T" + std::to_string(address) + " fault bad-mac");
  }
  Queue(*reply, address, now);
}

void Simulator::Queue(const std::vector<std::uint8_t>& frame, std::uint8_t address,
                      Clock::time_point now) {
  std::vector<std::uint8_t> bytes = frame;
  const std::string fault = faults_.Apply(bytes);
  if (!fault.empty()) listener_.OnLine("T" + std::to_string(address) + " fault " + fault);
  if (!options_.pace) {
    for (std::uint8_t b : bytes) output_.push_back({b, now});
    return;
  }
  const std::uint32_t speed = line_.speed();
  const auto byteTime = protocol::WireTime(1, speed);
  Clock::time_point at = now;
  // On a real line the request takes its wire time to arrive; the pseudo-terminal hands it
  // over at once, so the reply may wait for it before its own bytes go out one by one.
  if (options_.paceRequests)
    at = std::max(at, frameStart_ + protocol::WireTime(frameBytes_, speed));
  if (!output_.empty()) at = std::max(at, output_.back().due);
  for (std::uint8_t b : bytes) {
    at += byteTime;
    output_.push_back({b, at});
  }
}

void Simulator::WriteLine(Clock::time_point now) {
  blocked_ = false;
  while (!output_.empty() && line_.isOpen()) {
    std::uint8_t chunk[protocol::kMaxFrame];
    std::size_t count = 0;
    while (count < output_.size() && count < sizeof chunk && output_[count].due <= now) {
      chunk[count] = output_[count].byte;
      ++count;
    }
    if (count == 0) return;
    const ssize_t n = write(line_.master(), chunk, count);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      blocked_ = errno == EAGAIN || errno == EWOULDBLOCK;
      if (!blocked_) listener_.OnError(std::string("line: ") + std::strerror(errno));
      return;
    }
    output_.erase(output_.begin(), output_.begin() + n);
  }
}

void Simulator::Tick(Clock::time_point now) {
  // A request left unfinished by a quiet line ends here.
  reader_.Expire(now, [&](const protocol::Frame& frame) { Answer(frame, now); });
  for (auto& [address, t] : terminals_) t->Tick(now);
  WriteLine(now);
}

std::optional<Clock::time_point> Simulator::NextWake() const {
  std::optional<Clock::time_point> next = reader_.Deadline();
  for (const auto& [address, t] : terminals_) {
    const auto deadline = t->NextDeadline();
    if (deadline && (!next || *deadline < *next)) next = deadline;
  }
  if (!output_.empty() && !blocked_ && (!next || output_.front().due < *next)) {
    next = output_.front().due;
  }
  return next;
}

std::string Simulator::Execute(const InputCommand& command, Clock::time_point now) {
  auto find = [this](std::uint8_t address, std::string& error) {
    Terminal* t = terminal(address);
    if (t == nullptr) error = "no terminal " + std::to_string(address) + " on this line";
    return t;
  };
  std::string error;
  std::visit(Overloaded{
                 [&](const QueueEvent& e) {
                   if (Terminal* t = find(e.terminal, error)) t->QueueEvent(e.record);
                 },
                 [&](const SetSilent& s) {
                   if (Terminal* t = find(s.terminal, error)) t->SetSilent(s.on);
                 },
                 [&](const ShowState&) {
                   Tick(now);
                   const std::string on = options_.device.empty() ? " on " + line_.slaveName() : "";
                   listener_.OnLine(line_.isOpen() ? "line open " + LineName() + on + " speed " +
                                                         std::to_string(line_.speed())
                                                   : "line closed " + LineName());
                   for (const auto& [address, t] : terminals_) listener_.OnLine(t->StateLine(now));
                 },
                 [&](const LineClose&) { CloseLine(); },
                 [&](const LineOpen&) {
                   if (line_.isOpen()) {
                     error = "the line is already open";
                   } else if (!OpenLine()) {
                     error = "could not open the line";
                   }
                 },
                 [&](const auto&) {},
             },
             command);
  return error;
}

}  // namespace kavro::sim
