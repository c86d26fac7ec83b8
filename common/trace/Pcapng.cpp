/*
 * Builds the three kinds of block a trace is made of, each as its own byte vector, little-endian
 * on any host because integers are pushed out byte by byte. Each function fills a BlockBuilder in
 * a fixed order: the fixed fields, then the options, then Finish, which closes the options and
 * sets both copies of the length. Nothing here ties the blocks together, so the caller has to
 * write the section header first and number packets' interfaces in the order their blocks were
 * written.
 */
#include "common/trace/Pcapng.h"

#include <algorithm>
#include <utility>

namespace kavro::trace {
namespace {

class BlockBuilder {
 public:
  explicit BlockBuilder(std::uint32_t type) {
    U32(type);
    U32(0);  // the total length, set by Finish
  }
  void U16(std::uint16_t value) {
    bytes_.push_back(static_cast<std::uint8_t>(value));
    bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  void U32(std::uint32_t value) {
    U16(static_cast<std::uint16_t>(value));
    U16(static_cast<std::uint16_t>(value >> 16));
  }
  // Pads the whole block to a multiple of 4, which pads the value correctly only because the block
  // was aligned before it: 5 bytes get 3 zeros.
  void Bytes(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  void Option(std::uint16_t code, std::span<const std::uint8_t> value) {
    U16(code);
    // The length leaves out the padding; a reader rounds it up itself to find the next option.
    U16(static_cast<std::uint16_t>(value.size()));
    Bytes(value);
    options_ = true;
  }
  void Option(std::uint16_t code, std::string_view text) {
    // An option's length is 16 bits; a longer text is cut there.
    Option(code, std::span(reinterpret_cast<const std::uint8_t*>(text.data()),
                           std::min<std::size_t>(text.size(), 0xFFFC)));
  }
  std::vector<std::uint8_t> Finish() {
    if (options_) U32(option::kEnd);
    // The total counts its own trailing copy. An event with no comment or direction takes 28 bytes
    // of header and fields, 4 for the padded kind byte and 4 for the trailing length: 36.
    const auto total = static_cast<std::uint32_t>(bytes_.size() + 4);
    U32(total);
    for (int i = 0; i < 4; ++i) bytes_[4 + i] = static_cast<std::uint8_t>(total >> (8 * i));
    // The buffer is moved out, so a builder can be finished only once.
    return std::move(bytes_);
  }

 private:
  std::vector<std::uint8_t> bytes_;
  bool options_ = false;
};

}  // namespace

std::vector<std::uint8_t> SectionHeaderBlock(std::string_view application) {
  BlockBuilder block(block::kSectionHeader);
  block.U32(block::kByteOrderMagic);
  block.U16(1);  // version 1.0
  block.U16(0);
  block.U32(0xFFFFFFFF);  // section length not given
  block.U32(0xFFFFFFFF);
  block.Option(option::kShbUserApplication, application);
  return block.Finish();
}

std::vector<std::uint8_t> InterfaceBlock(std::string_view name, std::string_view description) {
  BlockBuilder block(block::kInterface);
  block.U16(kLinkType);
  block.U16(0);
  block.U32(0);  // no snapshot length: every byte is kept
  block.Option(option::kIfName, name);
  if (!description.empty()) block.Option(option::kIfDescription, description);
  const std::uint8_t microseconds = 6;
  block.Option(option::kIfTimeResolution, std::span(&microseconds, 1));
  return block.Finish();
}

std::vector<std::uint8_t> PacketBlock(std::uint32_t interface, std::uint64_t timeUs,
                                      Direction direction, std::uint8_t kind,
                                      std::span<const std::uint8_t> bytes,
                                      std::string_view comment) {
  BlockBuilder block(block::kEnhancedPacket);
  block.U32(interface);
  block.U32(static_cast<std::uint32_t>(timeUs >> 32));
  block.U32(static_cast<std::uint32_t>(timeUs));
  // One more than `bytes`, for the kind byte. It is written twice, as captured and as original
  // length, since nothing is cut.
  const auto length = static_cast<std::uint32_t>(bytes.size() + 1);
  block.U32(length);
  block.U32(length);
  std::vector<std::uint8_t> data;
  data.reserve(bytes.size() + 1);
  data.push_back(kind);
  data.insert(data.end(), bytes.begin(), bytes.end());
  block.Bytes(data);
  if (direction != Direction::Unknown) {
    const std::uint32_t flags = static_cast<std::uint32_t>(direction);  // bits 0-1
    const std::uint8_t value[4] = {static_cast<std::uint8_t>(flags), 0, 0, 0};
    block.Option(option::kEpbFlags, std::span(value));
  }
  if (!comment.empty()) block.Option(option::kComment, comment);
  return block.Finish();
}

}  // namespace kavro::trace
