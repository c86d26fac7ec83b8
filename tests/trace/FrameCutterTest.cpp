// The trace cuts what a line brought into frames by the protocol's framing alone: a damaged
// frame is still the frame it was meant to be, what starts no frame is noise, and nothing is
// held once the exchange is over.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "trace/FrameCutter.h"

namespace kavro::k2k::trace {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What the cutter gave, as "F:<size>" for a frame and "N:<size>" for noise.
std::vector<std::string> Cut(kavro::trace::Protocol protocol, const std::vector<Bytes>& pieces) {
  FrameCutter cutter(protocol);
  std::vector<std::string> out;
  const FrameCutter::Emit emit = [&](std::span<const std::uint8_t> bytes, bool framed) {
    out.push_back((framed ? "F:" : "N:") + std::to_string(bytes.size()));
  };
  for (const Bytes& piece : pieces) cutter.Take(piece, emit);
  cutter.Flush(emit);
  return out;
}

// A Kavro frame with `length` data bytes (its CRC need not be right: the cut does not look).
Bytes KavroFrame(std::uint8_t length) {
  Bytes frame = {0xA5, 0x01, 0x80, 0x06, length};
  frame.resize(frame.size() + length + 2, 0x33);
  return frame;
}

Bytes Join(std::vector<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct CutCase {
  const char* name;
  kavro::trace::Protocol protocol;
  std::vector<Bytes> pieces;
  std::vector<std::string> cut;
  friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class FrameCutterCases : public testing::TestWithParam<CutCase> {};

TEST_P(FrameCutterCases, CutsAsTheProtocolFrames) {
  EXPECT_EQ(Cut(GetParam().protocol, GetParam().pieces), GetParam().cut);
}

using kavro::trace::Protocol;
const Bytes kOsdpPoll = {0x53, 0x01, 0x08, 0x00, 0x04, 0x60, 0x12, 0x34};

INSTANTIATE_TEST_SUITE_P(
    Trace, FrameCutterCases,
    testing::Values(
        CutCase{"WholeFrame", Protocol::Kavro, {KavroFrame(3)}, {"F:10"}},
        CutCase{"NoiseBeforeAFrame",
                Protocol::Kavro,
                {Join({{0, 0xFF}, KavroFrame(0)})},
                {"N:2", "F:7"}},
        CutCase{"AFrameInPieces",
                Protocol::Kavro,
                {{0xA5, 0x01}, {0x80, 0x06, 0x02, 1}, {2, 3, 4}},
                {"F:9"}},
        CutCase{"TwoFramesInOneRead",
                Protocol::Kavro,
                {Join({KavroFrame(1), KavroFrame(2)})},
                {"F:8", "F:9"}},
        // A length no frame has: its marker is noise, and the frame after it is whole.
        CutCase{"AMarkerWithALengthNoFrameHas",
                Protocol::Kavro,
                {Join({{0xA5, 0x01, 0x80, 0x06, 200}, KavroFrame(0)})},
                {"N:5", "F:7"}},
        CutCase{
            "AFrameCutShortIsNoise", Protocol::Kavro, {{0xA5, 0x01, 0x80, 0x06, 5, 1}}, {"N:6"}},
        CutCase{"OsdpPacket", Protocol::Osdp, {Join({{0xFF}, kOsdpPoll})}, {"N:1", "F:8"}},
        CutCase{"OsdpLengthTooShort",
                Protocol::Osdp,
                {Join({{0x53, 0x01, 0x03, 0x00}, kOsdpPoll})},
                {"N:4", "F:8"}}),
    [](const testing::TestParamInfo<CutCase>& info) { return info.param.name; });

}  // namespace
}  // namespace kavro::k2k::trace
