/*
 * Turns the bytes of a traced frame into words. DescribeKavro does this in one pass, while OSDP
 * takes two steps: SplitOsdp cuts the packet into parts and DescribeOsdp words them, so the caller
 * can put other data, such as decrypted bytes, between the two. Sizes that do not add up end the
 * parsing early with a problem text, and what was read up to then is kept. A wrong CRC or checksum
 * is only noted, and the rest is still described.
 */
#include "common/trace/FrameText.h"

#include <cstdio>

#include "common/osdp/Check.h"
#include "common/osdp/Packet.h"
#include "common/protocol/Commands.h"
#include "common/protocol/Frame.h"
#include "common/trace/OsdpNames.h"

namespace kavro::trace {
namespace {

std::string HexByte(std::uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", value);
  return text;
}

std::string Hex16(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

void AddProblem(std::string& problems, const std::string& problem) {
  if (!problems.empty()) problems += ", ";
  problems += problem;
}

std::string KavroReplyName(std::uint8_t code) {
  using protocol::ReplyKind;
  // A byte outside the enumerators matches no case and falls out to the "unknown reply" text.
  switch (static_cast<ReplyKind>(code)) {
    case ReplyKind::Ack:
      return "ACK";
    case ReplyKind::Nak:
      return "NAK";
    case ReplyKind::Event:
      return "EVENT";
    case ReplyKind::NoEvent:
      return "NO EVENT";
    case ReplyKind::ResetAck:
      return "RESET ACK";
  }
  return "unknown reply 0x" + HexByte(code);
}

}  // namespace

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    if (!text.empty()) text += ' ';
    text += HexByte(byte);
  }
  return text;
}

FrameText DescribeKavro(std::span<const std::uint8_t> bytes) {
  namespace p = protocol;
  FrameText text;
  // At least 7 bytes from here on, so the header can be indexed without further checks.
  if (bytes.size() < p::kMinFrame || bytes[0] != p::kStartMarker) {
    text.name = "bytes that are no frame";
    text.data.assign(bytes.begin(), bytes.end());
    return text;
  }
  const std::uint8_t control = bytes[2];
  const std::uint8_t code = bytes[3];
  const std::size_t length = bytes[4];
  text.address = std::to_string(bytes[1]);
  const bool reply = (control & p::kControlReply) != 0;
  if (reply) {
    // Replies and RESETs are told apart before the command lookup, because their code byte is not
    // a command code.
    text.name = KavroReplyName(code);
  } else if ((control & p::kControlReset) != 0) {
    text.name = "RESET";
  } else if (const p::Command* command = p::FindCommand(code)) {
    text.name = std::string(command->name) + " (" + std::to_string(code) + ")";
  } else {
    text.name = "unknown command " + std::to_string(code);
  }
  text.fields = "seq " + std::to_string(control & p::kControlSequence);
  if (!reply && (control & p::kControlReset) != 0) text.fields += " reset";
  if (!p::ControlIsValid(control)) AddProblem(text.problems, "control bits 0x" + HexByte(control));
  // Must come before the data and CRC are located, since both positions rest on the length. A
  // length of 3 needs 7 + 3 = 10 bytes; with 9, all that follows the header is shown as data, CRC
  // bytes included.
  if (bytes.size() != p::kMinFrame + length) {
    AddProblem(text.problems, "length " + std::to_string(length) + " in a frame of " +
                                  std::to_string(bytes.size()) + " bytes");
    text.data.assign(bytes.begin() + p::kHeaderSize, bytes.end());
    return text;
  }
  const auto data = bytes.subspan(p::kHeaderSize, length);
  text.data.assign(data.begin(), data.end());
  // Starts after the marker: with length 2 it covers the 4 remaining header bytes and 2 of data,
  // indexes 1 to 6, and the CRC sits at 7 and 8, high byte first.
  const std::uint16_t computed = p::Crc16(bytes.subspan(1, p::kHeaderSize - 1 + length));
  const std::uint16_t sent =
      static_cast<std::uint16_t>(bytes[bytes.size() - 2] << 8 | bytes[bytes.size() - 1]);
  if (sent != computed) {
    AddProblem(text.problems,
               "bad CRC (sent " + Hex16(sent) + ", computed " + Hex16(computed) + ")");
  }
  return text;
}

OsdpParts SplitOsdp(std::span<const std::uint8_t> bytes) {
  OsdpParts parts;
  if (bytes.size() < osdp::kMinPacket || bytes[0] != osdp::kSom) {
    parts.problems = "no OSDP packet";
    return parts;
  }
  parts.address = bytes[1] & 0x7F;
  parts.reply = (bytes[1] & osdp::kReplyBit) != 0;
  // Low byte first: 0e 01 is 0x010e, 270 bytes.
  const std::size_t length = static_cast<std::size_t>(bytes[2] | bytes[3] << 8);
  const std::uint8_t control = bytes[4];
  parts.sequence = control & osdp::kControlSequence;
  parts.crc = (control & osdp::kControlCrc) != 0;
  parts.hasSecurity = (control & osdp::kControlScb) != 0;
  // The header parts set above stay filled, but `valid` remains false.
  if (length != bytes.size()) {
    parts.problems = "length " + std::to_string(length) + " in a packet of " +
                     std::to_string(bytes.size()) + " bytes";
    return parts;
  }
  const std::size_t check = parts.crc ? 2 : 1;
  std::size_t at = osdp::kHeaderSize;
  if (parts.hasSecurity) {
    const std::size_t blockLength = bytes[at];
    // The block's length counts its own byte and the type byte, hence at least 2. After it there
    // must still be room for the code byte and the check; a block of exactly 2 leaves securityData
    // empty.
    if (blockLength < 2 || at + blockLength + 1 + check > bytes.size()) {
      parts.problems =
          "a security block of " + std::to_string(blockLength) + " bytes that does not fit";
      return parts;
    }
    parts.securityType = bytes[at + 1];
    parts.securityData.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 2),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + blockLength));
    at += blockLength;
  }
  parts.hasMac = parts.hasSecurity && osdp::TypeHasMac(parts.securityType);
  // What follows the data: the MAC, when the block type has one, then 2 bytes of CRC or 1 of
  // checksum.
  const std::size_t tail = check + (parts.hasMac ? osdp::kMacSize : 0);
  if (at + 1 + tail > bytes.size()) {
    parts.problems = "no room for the MAC";
    return parts;
  }
  parts.code = bytes[at];
  // A view into the caller's bytes, not a copy, so they must outlive the parts.
  parts.data = bytes.subspan(at + 1, bytes.size() - at - 1 - tail);
  // Set before the check is compared: a packet with a bad CRC is still valid in layout, and
  // checkGood tells the difference.
  parts.valid = true;
  // Everything before the check, from the start byte through any MAC.
  const auto covered = bytes.first(bytes.size() - check);
  if (parts.crc) {
    // Low byte first, the reverse of the Kavro frame's CRC.
    const std::uint16_t sent =
        static_cast<std::uint16_t>(bytes[bytes.size() - 2] | bytes[bytes.size() - 1] << 8);
    const std::uint16_t computed = osdp::Crc16(covered);
    parts.checkGood = sent == computed;
    if (!parts.checkGood) {
      AddProblem(parts.problems,
                 "bad CRC (sent " + Hex16(sent) + ", computed " + Hex16(computed) + ")");
    }
  } else {
    const std::uint8_t sent = bytes.back();
    const std::uint8_t computed = osdp::Checksum(covered);
    parts.checkGood = sent == computed;
    if (!parts.checkGood) {
      AddProblem(parts.problems,
                 "bad checksum (sent " + HexByte(sent) + ", computed " + HexByte(computed) + ")");
    }
  }
  return parts;
}

// Shows `data` and never parts.data, so the caller must pass the latter itself when nothing was
// decrypted.
FrameText DescribeOsdp(const OsdpParts& parts, std::span<const std::uint8_t> data) {
  FrameText text;
  text.problems = parts.problems;
  if (!parts.valid) {
    text.name = "bytes that are no packet";
    return text;
  }
  text.address = std::to_string(parts.address);
  std::string_view name = parts.reply ? OsdpReplyName(parts.code) : OsdpCommandName(parts.code);
  // An empty name means the code is not known; the code follows in hex either way, as in "unknown
  // reply (0x7f)".
  text.name = (name.empty() ? std::string(parts.reply ? "unknown reply" : "unknown command")
                            : std::string(name)) +
              " (0x" + HexByte(parts.code) + ")";
  text.fields = "seq " + std::to_string(parts.sequence);
  if (parts.hasSecurity) {
    // Type 0x15 with data byte 01 reads "SCS_15 [01]".
    text.fields += " SCS_" + HexByte(parts.securityType);
    if (!parts.securityData.empty()) text.fields += " [" + Hex(parts.securityData) + "]";
  }
  text.data.assign(data.begin(), data.end());
  return text;
}

}  // namespace kavro::trace
