/*
 * Looks up the name of an OSDP command or reply by a linear scan of one of two constant tables.
 * The caller picks the table by picking the function, because the byte alone does not tell a
 * command from a reply: 0x76 is osdp_CHLNG from the panel and osdp_CCRYPT from the reader. The
 * views returned point at string literals, so they stay valid for the whole run.
 */
#include "common/trace/OsdpNames.h"

#include <array>
#include <utility>

namespace kavro::trace {
namespace {

using Name = std::pair<std::uint8_t, std::string_view>;

// clang-format off
constexpr std::array kCommands = {
  Name{0x60, "osdp_POLL"},     Name{0x61, "osdp_ID"},        Name{0x62, "osdp_CAP"},
  Name{0x64, "osdp_LSTAT"},    Name{0x65, "osdp_ISTAT"},     Name{0x66, "osdp_OSTAT"},
  Name{0x67, "osdp_RSTAT"},    Name{0x68, "osdp_OUT"},       Name{0x69, "osdp_LED"},
  Name{0x6A, "osdp_BUZ"},      Name{0x6B, "osdp_TEXT"},      Name{0x6E, "osdp_COMSET"},
  Name{0x73, "osdp_BIOREAD"},  Name{0x74, "osdp_BIOMATCH"},  Name{0x75, "osdp_KEYSET"},
  Name{0x76, "osdp_CHLNG"},    Name{0x77, "osdp_SCRYPT"},    Name{0x7B, "osdp_ACURXSIZE"},
  Name{0x7C, "osdp_FILETRANSFER"}, Name{0x80, "osdp_MFG"},   Name{0xA1, "osdp_XWR"},
  Name{0xA2, "osdp_ABORT"},    Name{0xA3, "osdp_PIVDATA"},   Name{0xA4, "osdp_GENAUTH"},
  Name{0xA5, "osdp_CRAUTH"},   Name{0xA7, "osdp_KEEPACTIVE"},
};
// Kept apart from kCommands because the two share codes: 0x80 is osdp_MFG there and osdp_PIVDATAR
// here.
constexpr std::array kReplies = {
  Name{0x40, "osdp_ACK"},      Name{0x41, "osdp_NAK"},       Name{0x45, "osdp_PDID"},
  Name{0x46, "osdp_PDCAP"},    Name{0x48, "osdp_LSTATR"},    Name{0x49, "osdp_ISTATR"},
  Name{0x4A, "osdp_OSTATR"},   Name{0x4B, "osdp_RSTATR"},    Name{0x50, "osdp_RAW"},
  Name{0x51, "osdp_FMT"},      Name{0x53, "osdp_KEYPAD"},    Name{0x54, "osdp_COM"},
  Name{0x57, "osdp_BIOREADR"}, Name{0x58, "osdp_BIOMATCHR"}, Name{0x76, "osdp_CCRYPT"},
  Name{0x78, "osdp_RMAC_I"},   Name{0x79, "osdp_BUSY"},      Name{0x7A, "osdp_FTSTAT"},
  Name{0x80, "osdp_PIVDATAR"}, Name{0x81, "osdp_GENAUTHR"},  Name{0x82, "osdp_CRAUTHR"},
  Name{0x83, "osdp_MFGSTATR"}, Name{0x84, "osdp_MFGERRR"},   Name{0x90, "osdp_MFGREP"},
  Name{0xB1, "osdp_XRD"},
};
// clang-format on

template <std::size_t N>
std::string_view Find(const std::array<Name, N>& names, std::uint8_t code) {
  for (const Name& name : names) {
    if (name.first == code) return name.second;
  }
  // An empty view stands for a code the table lacks, such as 0x63 among the commands.
  return {};
}

}  // namespace

std::string_view OsdpCommandName(std::uint8_t code) {
  return Find(kCommands, code);
}
std::string_view OsdpReplyName(std::uint8_t code) {
  return Find(kReplies, code);
}

}  // namespace kavro::trace
