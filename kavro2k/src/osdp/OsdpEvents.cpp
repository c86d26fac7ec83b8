#include "OsdpEvents.h"

#include <algorithm>

#include "common/osdp/Card.h"
#include "common/osdp/Codes.h"
#include "common/osdp/Messages.h"

namespace kavro::k2k {

namespace {

constexpr std::size_t kMaxDigits = protocol::kDigitSlots;
constexpr std::size_t kMaxQueued = 64;  // a reader that floods does not grow memory

}  // namespace

void OsdpEvents::Configure(std::span<const std::uint8_t, 5> inputs) {
  config_.emplace();
  std::copy(inputs.begin(), inputs.end(), config_->begin());
}

bool OsdpEvents::Enabled(Source source) const {
  if (!config_) return true;
  const bool keypad = source == Source::Keypad, r1 = source == Source::Reader1,
             r2 = source == Source::Reader2;
  switch ((*config_)[2]) {
    case 0:
      return false;
    case 1:
      return keypad;
    case 2:
      return r1;
    case 3:
      return r2;
    case 4:
      return keypad || r1;
    case 5:
      return keypad || r2;
    case 6:
      return r1 || r2;
    case 7:
      return keypad || r1 || r2;
    case 8:
      return source == Source::Turnstile;
    default:
      return true;
  }
}

void OsdpEvents::Push(Source source, Kind kind, const std::string& digits) {
  if (!Enabled(source) || queue_.size() >= kMaxQueued) return;
  queue_.push_back(protocol::MakeEventRecord(source, kind, digits));
}

EventRecord OsdpEvents::Pop() {
  const EventRecord record = queue_.front();
  queue_.pop_front();
  return record;
}

bool OsdpEvents::Take(const osdp::Packet& reply, TimePoint now) {
  switch (reply.code) {
    case osdp::reply::kRaw:
      TakeCard(reply.data);
      return true;
    case osdp::reply::kFmt:
      TakeFormattedCard(reply.data);
      return true;
    case osdp::reply::kKeypad:
      TakeKeys(reply.data, now);
      return true;
    case osdp::reply::kIstatr:
      TakeInputs(reply.data);
      return true;
    default:
      return false;
  }
}

void OsdpEvents::TakeCard(std::span<const std::uint8_t> data) {
  // reader, format, bit count low, high, then the bits.
  if (data.size() < 4 || data[0] > 1) return;
  const std::size_t bits = data[2] | (static_cast<std::size_t>(data[3]) << 8);
  const auto digits = osdp::CardDigits(data.subspan(4), bits);
  if (!digits) {
    if (bits == osdp::kWiegand26) ++badParity_;
    return;
  }
  Push(data[0] == 0 ? Source::Reader1 : Source::Reader2, Kind::Entry, *digits);
}

void OsdpEvents::TakeFormattedCard(std::span<const std::uint8_t> data) {
  // reader, read direction, character count, the characters. Only a number is a card
  // number for the console; anything else is dropped.
  if (data.size() < 3 || data[0] > 1) return;
  const auto chars = data.subspan(3);
  if (data[2] == 0 || data[2] != chars.size()) return;
  std::string digits;
  for (std::uint8_t c : chars) {
    if (c < '0' || c > '9') return;
    digits += static_cast<char>(c);
  }
  // Like a long raw number: the last 20 digits.
  if (digits.size() > kMaxDigits) digits.erase(0, digits.size() - kMaxDigits);
  Push(data[0] == 0 ? Source::Reader1 : Source::Reader2, Kind::Entry, digits);
}

void OsdpEvents::EndEntry(Kind kind) {
  Push(Source::Keypad, kind, keys_);
  keys_.clear();
}

void OsdpEvents::TakeKeys(std::span<const std::uint8_t> data, TimePoint now) {
  // reader, digit count, the keys.
  if (data.size() < 2) return;
  const std::size_t count = std::min<std::size_t>(data[1], data.size() - 2);
  const std::size_t limit =
      config_ && (*config_)[0] > 0 ? std::min<std::size_t>((*config_)[0], kMaxDigits) : kMaxDigits;
  for (std::uint8_t key : data.subspan(2, count)) {
    lastKey_ = now;
    if (key == osdp::kKeyHash || key == osdp::kKeyStar) {
      EndEntry(key == osdp::kKeyHash ? Kind::Hash : Kind::Star);
    } else if (key >= '0' && key <= '9') {
      keys_ += static_cast<char>(key);
      // An entry that reaches the digit count ends as if '#' had been pressed.
      if (keys_.size() >= limit) EndEntry(Kind::Hash);
    }
  }
}

void OsdpEvents::Tick(TimePoint now) {
  if (keys_.empty() || !config_ || (*config_)[3] == 0) return;
  // The keypad time ends an entry left without '#' or '*', as '#' would.
  if (now - lastKey_ >= std::chrono::seconds((*config_)[3])) EndEntry(Kind::Hash);
}

void OsdpEvents::TakeInputs(std::span<const std::uint8_t> data) {
  // One byte per input, 1 active. Input 0 is the entry sensor, input 1 the exit sensor;
  // an event when one becomes active.
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    if (i >= data.size()) break;
    const bool active = data[i] != 0;
    if (active && !inputs_[i]) Push(Source::Turnstile, i == 0 ? Kind::Entry : Kind::Exit, "");
    inputs_[i] = active;
  }
}

}  // namespace kavro::k2k
