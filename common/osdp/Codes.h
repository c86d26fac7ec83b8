// OSDP command, reply, NAK and security block codes, as the standard numbers them.
#pragma once

#include <cstdint>

namespace kavro::osdp {

namespace command {
inline constexpr std::uint8_t kPoll = 0x60;
inline constexpr std::uint8_t kId = 0x61;
inline constexpr std::uint8_t kCap = 0x62;
inline constexpr std::uint8_t kOut = 0x68;
inline constexpr std::uint8_t kBuz = 0x6A;
inline constexpr std::uint8_t kText = 0x6B;
inline constexpr std::uint8_t kChlng = 0x76;
inline constexpr std::uint8_t kScrypt = 0x77;
}  // namespace command

namespace reply {
inline constexpr std::uint8_t kAck = 0x40;
inline constexpr std::uint8_t kNak = 0x41;
inline constexpr std::uint8_t kPdid = 0x45;
inline constexpr std::uint8_t kPdcap = 0x46;
inline constexpr std::uint8_t kLstatr = 0x48;
inline constexpr std::uint8_t kIstatr = 0x49;
inline constexpr std::uint8_t kOstatr = 0x4A;
inline constexpr std::uint8_t kRstatr = 0x4B;
inline constexpr std::uint8_t kRaw = 0x50;
inline constexpr std::uint8_t kFmt = 0x51;
inline constexpr std::uint8_t kKeypad = 0x53;
inline constexpr std::uint8_t kCom = 0x54;
inline constexpr std::uint8_t kCcrypt = 0x76;
inline constexpr std::uint8_t kRmacI = 0x78;
inline constexpr std::uint8_t kBusy = 0x79;
inline constexpr std::uint8_t kMfgrep = 0x90;
inline constexpr std::uint8_t kXrd = 0xB1;
}  // namespace reply

// The error code carried by osdp_NAK.
namespace nak {
inline constexpr std::uint8_t kCheck = 1;          // bad checksum or CRC
inline constexpr std::uint8_t kLength = 2;         // command length not as expected
inline constexpr std::uint8_t kUnknown = 3;        // unknown command code
inline constexpr std::uint8_t kSequence = 4;       // unexpected sequence number
inline constexpr std::uint8_t kNoSecurity = 5;     // security block not supported
inline constexpr std::uint8_t kNeedsSecurity = 6;  // encrypted communication required
inline constexpr std::uint8_t kCannotDo = 9;       // unable to process the command
}  // namespace nak

// Security control block types.
namespace scs {
inline constexpr std::uint8_t k11 = 0x11;  // CP -> PD osdp_CHLNG
inline constexpr std::uint8_t k12 = 0x12;  // PD -> CP osdp_CCRYPT
inline constexpr std::uint8_t k13 = 0x13;  // CP -> PD osdp_SCRYPT
inline constexpr std::uint8_t k14 = 0x14;  // PD -> CP osdp_RMAC_I
inline constexpr std::uint8_t k15 = 0x15;  // CP -> PD, MAC, data in the clear
inline constexpr std::uint8_t k16 = 0x16;  // PD -> CP, MAC, data in the clear
inline constexpr std::uint8_t k17 = 0x17;  // CP -> PD, MAC, data encrypted
inline constexpr std::uint8_t k18 = 0x18;  // PD -> CP, MAC, data encrypted
// SEC_BLK_DATA of SCS_11..13: which key the handshake uses.
inline constexpr std::uint8_t kUsesDefaultKey = 0x00;
inline constexpr std::uint8_t kUsesScbk = 0x01;
// SEC_BLK_DATA of SCS_14 when the server cryptogram was accepted.
inline constexpr std::uint8_t kAccepted = 0x01;
}  // namespace scs

// osdp_PDCAP function codes the console cares about.
namespace capability {
inline constexpr std::uint8_t kOutputs = 2;
inline constexpr std::uint8_t kAudible = 5;
inline constexpr std::uint8_t kText = 6;
inline constexpr std::uint8_t kCheckCharacter = 8;  // compliance 1: CRC-16 supported
inline constexpr std::uint8_t kSecurity = 9;        // compliance bit 0: AES-128;
                                                    // items bit 0: uses the default key
}  // namespace capability

}  // namespace kavro::osdp
