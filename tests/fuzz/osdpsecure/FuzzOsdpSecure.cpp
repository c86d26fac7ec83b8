// A CP with an established secure channel takes arbitrary bytes as a reader's reply. It
// never crashes; a reply it accepts carries data no longer than the packet, and after a
// refused one a genuine reply from the reader is still accepted (the chain did not move).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "common/osdp/Codes.h"
#include "common/osdp/Packet.h"
#include "common/osdp/SecureChannel.h"

using namespace kavro::osdp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Random a = {1, 2, 3, 4, 5, 6, 7, 8};
  const Random b = {8, 7, 6, 5, 4, 3, 2, 1};
  const SessionKeys keys = DeriveSessionKeys(kDefaultKey, a);
  const Block rmac = InitialRmac(keys, ServerCryptogram(keys, a, b));
  SecureChannel cp(Role::ControlPanel), reader(Role::Reader);
  cp.Establish(DeriveSessionKeys(kDefaultKey, a), rmac);
  reader.Establish(DeriveSessionKeys(kDefaultKey, a), rmac);

  Packet poll;
  poll.address = 1;
  poll.code = command::kPoll;
  const auto command = cp.Seal(poll);
  auto received = ParsePacket(command);
  if (!received || reader.Open(command, *received) != SecureChannel::Opened::Ok) std::abort();

  const std::span<const std::uint8_t> bytes(data, size);
  auto packet = ParsePacket(bytes);
  bool accepted = false;
  if (packet) {
    const std::size_t before = packet->data.size();
    accepted = cp.Open(bytes, *packet) == SecureChannel::Opened::Ok;
    if (accepted && packet->data.size() > before) std::abort();
  }
  if (!accepted) {
    Packet ack;
    ack.address = 1;
    ack.reply = true;
    ack.code = reply::kAck;
    const auto genuine = reader.Seal(ack);
    auto parsed = ParsePacket(genuine);
    if (!parsed || cp.Open(genuine, *parsed) != SecureChannel::Opened::Ok) std::abort();
  }
  return 0;
}
