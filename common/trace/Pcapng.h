// The trace file's format: pcapng (the IETF draft "PCAP Next Generation Dump File Format"),
// as the library writes it and kavro2k-ports reads it; Wireshark and tshark read it too.
//
// A file is one or more sections; each is a Section Header Block, then one Interface
// Description Block per port the program opened (if_name "COMn", if_description what it
// resolved to and its line settings), then one Enhanced Packet Block per record. Times are
// microseconds since 1970 (if_tsresol 6). Every packet's link type is kLinkType, a user
// link type, and its first byte (the pseudo-header) says what follows:
//
//   0x00  an event: no bytes follow; the record's comment (opt_comment) says what happened
//         (an open, a reconnect, a close, a failure and its reason)
//   0x01  a Kavro frame, as the protocol's scanner cut it
//   0x02  an OSDP packet, as the protocol's scanner cut it
//   0x11  bytes on a Kavro line that formed no frame
//   0x12  bytes on an OSDP line that formed no frame
//
// One link type for both protocols keeps the Wireshark dissector to one registration, and a
// port's records (events, frames and noise) on one interface whatever the port speaks.
// The direction is in epb_flags: inbound (from the terminal) or outbound (to it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kavro::trace {

// LINKTYPE_USER0 (DLT_USER0), Wireshark's WTAP_ENCAP_USER0.
inline constexpr std::uint16_t kLinkType = 147;

enum class Protocol : std::uint8_t { Kavro = 1, Osdp = 2 };
enum class Direction : std::uint8_t { Unknown = 0, Inbound = 1, Outbound = 2 };

// The pseudo-header byte.
inline constexpr std::uint8_t kEventRecord = 0x00;
inline constexpr std::uint8_t kNoFrameBit = 0x10;
inline constexpr std::uint8_t kProtocolMask = 0x0F;
constexpr std::uint8_t FrameKind(Protocol protocol, bool formedNoFrame) {
  return static_cast<std::uint8_t>(static_cast<std::uint8_t>(protocol) |
                                   (formedNoFrame ? kNoFrameBit : 0));
}

namespace block {
inline constexpr std::uint32_t kSectionHeader = 0x0A0D0D0A;
inline constexpr std::uint32_t kInterface = 0x00000001;
inline constexpr std::uint32_t kEnhancedPacket = 0x00000006;
inline constexpr std::uint32_t kByteOrderMagic = 0x1A2B3C4D;
}  // namespace block

namespace option {
inline constexpr std::uint16_t kEnd = 0;
inline constexpr std::uint16_t kComment = 1;
inline constexpr std::uint16_t kShbUserApplication = 4;
inline constexpr std::uint16_t kIfName = 2;
inline constexpr std::uint16_t kIfDescription = 3;
inline constexpr std::uint16_t kIfTimeResolution = 9;
inline constexpr std::uint16_t kEpbFlags = 2;
}  // namespace option

// The blocks, little-endian, each whole with its trailing length.
std::vector<std::uint8_t> SectionHeaderBlock(std::string_view application);
std::vector<std::uint8_t> InterfaceBlock(std::string_view name, std::string_view description);
// `kind` is the pseudo-header byte and `bytes` what follows it; `comment` is left out when
// empty, the direction when Unknown.
std::vector<std::uint8_t> PacketBlock(std::uint32_t interface, std::uint64_t timeUs,
                                      Direction direction, std::uint8_t kind,
                                      std::span<const std::uint8_t> bytes,
                                      std::string_view comment);

}  // namespace kavro::trace
