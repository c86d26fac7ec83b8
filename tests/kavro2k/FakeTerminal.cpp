#include "FakeTerminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

#include "protocol/Commands.h"

namespace kavro::test {
namespace {

using protocol::Frame;
using protocol::ReplyKind;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

}  // namespace

FakeTerminal::FakeTerminal(const std::string& folder, int port, std::set<std::uint8_t> addresses)
    : addresses_(std::move(addresses)) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) Fail("posix_openpt");
  if (grantpt(master_) != 0) Fail("grantpt");
  if (unlockpt(master_) != 0) Fail("unlockpt");
  const char* name = ptsname(master_);
  if (name == nullptr) Fail("ptsname");
  slavePath_ = name;
  slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) Fail("open " + slavePath_);
  termios raw{};
  if (tcgetattr(slave_, &raw) != 0) Fail("tcgetattr");
  cfmakeraw(&raw);
  if (tcsetattr(slave_, TCSANOW, &raw) != 0) Fail("tcsetattr");
  if (pipe(wake_) != 0) Fail("pipe");

  linkPath_ = folder + "/COM" + std::to_string(port);
  unlink(linkPath_.c_str());
  if (symlink(slavePath_.c_str(), linkPath_.c_str()) != 0) Fail("symlink " + linkPath_);
  thread_ = std::thread([this] { Run(); });
}

FakeTerminal::~FakeTerminal() {
  Vanish();
  // Remove the link only while it is ours: a terminal that took our place keeps its own.
  char target[256] = {};
  if (readlink(linkPath_.c_str(), target, sizeof target - 1) > 0 && slavePath_ == target) {
    unlink(linkPath_.c_str());
  }
}

void FakeTerminal::Vanish() {
  if (thread_.joinable()) {
    const char stop = 'x';
    if (write(wake_[1], &stop, 1) != 1) Fail("write to wake pipe");
    thread_.join();
  }
  for (int* fd : {&master_, &slave_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

void FakeTerminal::QueueEvent(const EventRecord& record) {
  std::lock_guard lock(mutex_);
  events_.push_back(record);
}

void FakeTerminal::InjectFault(Fault fault, int count) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < count; ++i) faults_.push_back(fault);
}

std::vector<Frame> FakeTerminal::Received() {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<Frame> FakeTerminal::CarriedOut() {
  std::lock_guard lock(mutex_);
  return carriedOut_;
}

void FakeTerminal::Run() {
  protocol::FrameDecoder decoder;
  std::array<std::uint8_t, 256> chunk{};
  for (;;) {
    pollfd fds[2] = {{master_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    const ssize_t n = read(master_, chunk.data(), chunk.size());
    if (n <= 0) continue;
    for (ssize_t i = 0; i < n; ++i) {
      if (decoder.Push(chunk[static_cast<std::size_t>(i)]) ==
          protocol::FrameDecoder::Result::Complete) {
        Handle(decoder.frame());
      }
    }
  }
}

void FakeTerminal::Handle(const Frame& request) {
  std::unique_lock lock(mutex_);
  if (request.isReply() || !addresses_.contains(request.address)) return;
  received_.push_back(request);
  Fault fault = Fault::None;
  if (!faults_.empty()) {
    fault = faults_.front();
    faults_.pop_front();
  }

  auto& last = last_[request.address];
  Frame reply;
  if (request.isReset()) {
    // A delivered but unconfirmed event stays at the head, to go again.
    last.reset();
    headDelivered_ = false;
    reply = protocol::MakeReply(request, ReplyKind::Ack);
  } else if (last && last->request == request) {
    reply = last->reply;  // a repeat: the same answer, nothing done again
  } else {
    if (last && last->reply.kind() == ReplyKind::Event && headDelivered_ && !events_.empty()) {
      events_.pop_front();  // the host moved on, so it has the event
      headDelivered_ = false;
    }
    reply = Execute(request);
    last = Last{request, reply};
  }
  lock.unlock();
  SendReply(reply, fault);
}

Frame FakeTerminal::Execute(const Frame& request) {
  if (request.code == protocol::kPollCommand && request.length == 0) {
    carriedOut_.push_back(request);
    if (events_.empty()) return protocol::MakeReply(request, ReplyKind::NoEvent);
    headDelivered_ = true;
    return protocol::MakeReply(request, ReplyKind::Event, events_.front());
  }
  const auto length = protocol::CommandDataLength(request.code);
  if (!length || *length != request.length) return protocol::MakeReply(request, ReplyKind::Nak);
  carriedOut_.push_back(request);
  return protocol::MakeReply(request, ReplyKind::Ack);
}

void FakeTerminal::SendReply(const Frame& original, Fault fault) {
  Frame reply = original;
  switch (fault) {
    case Fault::Silent:
      return;
    case Fault::WrongAddress:
      reply.address = static_cast<std::uint8_t>(reply.address + 1);
      break;
    case Fault::WrongSequence:
      reply.control ^= protocol::kControlSequence;
      break;
    case Fault::WrongKind: {
      const EventRecord record{};
      reply = reply.kind() == ReplyKind::Ack ? protocol::MakeReply(reply, ReplyKind::Event, record)
                                             : protocol::MakeReply(reply, ReplyKind::Ack);
      reply.control |= protocol::kControlReply;
      break;
    }
    default:
      break;
  }
  std::array<std::uint8_t, protocol::kMaxFrame> wire{};
  std::size_t size = protocol::EncodeFrame(reply, wire);
  std::vector<std::uint8_t> out;
  {
    std::lock_guard lock(mutex_);
    out.swap(late_);
  }
  if (fault == Fault::CorruptBefore || fault == Fault::CutBefore) {
    const std::size_t copy = fault == Fault::CutBefore ? 4 : size;
    out.insert(out.end(), wire.begin(), wire.begin() + copy);
    if (fault == Fault::CorruptBefore) out.back() ^= 0x5A;
  }
  if (fault == Fault::CorruptCrc) wire[size - 1] ^= 0x5A;
  if (fault == Fault::Cut) size = 4;
  if (fault == Fault::Garbage) {
    wire.fill(0x11);
    size = 9;
  }
  if (fault == Fault::Late) {
    std::lock_guard lock(mutex_);
    late_.assign(wire.begin(), wire.begin() + size);
  } else {
    out.insert(out.end(), wire.begin(), wire.begin() + size);
  }
  if (out.empty()) return;
  if (write(master_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
    Fail("write to master");
  }
}

}  // namespace kavro::test
