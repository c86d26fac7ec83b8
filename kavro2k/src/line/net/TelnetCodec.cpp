/*
 * Decodes the server's byte stream one byte at a time and builds the client's Telnet commands.
 * Receive keeps its place in state_ between calls, passes finished option requests to Command and
 * finished subnegotiations to EndSubnegotiation. Their results gather in two queues that the
 * caller empties with the Take methods. Start must come before the first Receive, so that the
 * server's answers meet options already marked Asked.
 */
#include "TelnetCodec.h"

#include <utility>

namespace kavro::k2k::telnet {
namespace {

// What the client wants on its own side and on the server's.
bool WantedOnUs(std::uint8_t option) {
  return option == kComPortOption || option == kBinary;
}

bool WantedOnHim(std::uint8_t option) {
  return option == kBinary || option == kSuppressGoAhead;
}

}  // namespace

std::vector<std::uint8_t> Codec::Start() {
  for (const std::uint8_t option : {kComPortOption, kBinary}) {
    // Asked makes Command take the server's DO as the answer to this WILL; left at No, it would
    // send a second WILL.
    us_[option] = Side::Asked;
    Send(kWill, option);
  }
  for (const std::uint8_t option : {kBinary, kSuppressGoAhead}) {
    him_[option] = Side::Asked;
    Send(kDo, option);
  }
  return TakeReplies();
}

void Codec::Receive(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& data) {
  for (const std::uint8_t byte : bytes) {
    switch (state_) {
      case State::Data:
        if (byte == kIac) {
          state_ = State::Iac;
        } else {
          data.push_back(byte);
        }
        break;
      case State::SbIac:
        if (byte == kIac) {
          Keep(byte);
          state_ = State::Sb;
          break;
        }
        if (byte == kSe) {
          EndSubnegotiation();
          state_ = State::Data;
          break;
        }
        // A subnegotiation cut by another command: it is dropped and the command is taken.
        sbTooLong_ = true;
        // With sbTooLong_ set, this call only clears the partial value. In IAC SB 44 101 IAC WILL
        // 0, the 101 is discarded and the WILL is handled by the case below.
        EndSubnegotiation();
        [[fallthrough]];
      case State::Iac:
        if (byte == kIac) {
          data.push_back(byte);
          state_ = State::Data;
        } else if (byte == kWill || byte == kWont || byte == kDo || byte == kDont) {
          verb_ = byte;
          state_ = State::Verb;
        } else if (byte == kSb) {
          ++subnegotiationsBegun_;
          state_ = State::SbOption;
        } else {
          state_ = State::Data;  // NOP, GA, DM, BRK...: nothing for a serial line here
        }
        break;
      case State::Verb:
        Command(verb_, byte);
        state_ = State::Data;
        break;
      case State::SbOption:
        sbOption_ = byte;
        sb_.clear();
        sbTooLong_ = false;
        state_ = State::Sb;
        break;
      case State::Sb:
        if (byte == kIac) {
          state_ = State::SbIac;
        } else {
          Keep(byte);
        }
        break;
    }
  }
}

// A reply goes out only when the server's verb changes a settled state. For BINARY on his side,
// WILL moves Asked to Yes silently, moves No to Yes with a DO, and does nothing at Yes.
void Codec::Command(std::uint8_t verb, std::uint8_t option) {
  switch (verb) {
    case kWill:
      if (!WantedOnHim(option)) {
        if (!refusedHim_[option]) Send(kDont, option);
        refusedHim_[option] = true;
      } else if (him_[option] != Side::Yes) {
        if (him_[option] == Side::No) Send(kDo, option);
        him_[option] = Side::Yes;
      }
      break;
    case kWont:
      // From Asked, WONT is the refusal of our own DO and needs no answer; from Yes it is a
      // change, which DONT confirms.
      if (him_[option] == Side::Yes) Send(kDont, option);
      him_[option] = Side::No;
      break;
    case kDo:
      if (!WantedOnUs(option)) {
        if (!refusedUs_[option]) Send(kWont, option);
        refusedUs_[option] = true;
      } else if (us_[option] != Side::Yes) {
        if (us_[option] == Side::No) Send(kWill, option);
        us_[option] = Side::Yes;
        // A server may refuse first and agree later, so a DO 44 after a DONT 44 withdraws the
        // refusal.
        if (option == kComPortOption) comPortRefused_ = false;
      }
      break;
    case kDont:
      if (us_[option] == Side::Yes) Send(kWont, option);
      us_[option] = Side::No;
      if (option == kComPortOption) comPortRefused_ = true;
      break;
    default:
      break;
  }
}

void Codec::Keep(std::uint8_t byte) {
  if (sb_.size() < kMaxSubnegotiation) {
    sb_.push_back(byte);
  } else {
    // The 65th byte lands here. This flag lasts for the current subnegotiation, the next one for
    // the life of the codec.
    sbTooLong_ = true;
    subnegotiationTooLong_ = true;
  }
}

void Codec::EndSubnegotiation() {
  // The first kept byte is the command code and the rest its value, so an empty buffer must not
  // reach front(). Kept bytes 101 0 0 37 128 become command 101 with a four-byte value.
  if (sbOption_ == kComPortOption && !sbTooLong_ && !sb_.empty()) {
    comPort_.push_back(ComPortReply{sb_.front(), {sb_.begin() + 1, sb_.end()}});
  }
  sb_.clear();
  sbTooLong_ = false;
}

void Codec::Send(std::uint8_t verb, std::uint8_t option) {
  replies_.insert(replies_.end(), {kIac, verb, option});
}

std::vector<std::uint8_t> Codec::TakeReplies() {
  return std::exchange(replies_, {});
}

std::vector<ComPortReply> Codec::TakeComPortReplies() {
  return std::exchange(comPort_, {});
}

void Codec::Escape(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  for (const std::uint8_t byte : bytes) {
    out.push_back(byte);
    if (byte == kIac) out.push_back(kIac);
  }
}

// Only the value is escaped, since the framing IACs must stay single to be read as commands.
// SetBaudRate with 0 0 37 128 (9600) gives 255 250 44 1 0 0 37 128 255 240.
std::vector<std::uint8_t> Codec::ComPortCommand(ComPort command,
                                                std::span<const std::uint8_t> value) {
  std::vector<std::uint8_t> out{kIac, kSb, kComPortOption, static_cast<std::uint8_t>(command)};
  Escape(value, out);
  out.insert(out.end(), {kIac, kSe});
  return out;
}

}  // namespace kavro::k2k::telnet
