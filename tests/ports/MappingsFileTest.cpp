#include <gtest/gtest.h>

#include <string>

#include "common/portnames/PortMappings.h"

namespace kavro::ports {
namespace {

struct LineCase {
  const char* name;
  std::string line;
  std::string device;  // "" when the line is no mapping
  std::string protocol;
  std::string problem;  // "" when the line reads cleanly
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class MappingLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(MappingLineTest, ReadsAsAMappingOrSaysWhy) {
  const LineCase& c = GetParam();
  const MappingsText text = MappingsText::Parse("# header\n\n" + c.line + "\n");
  const PortMapping* mapping = text.Find(7);
  EXPECT_EQ(mapping ? mapping->device : "", c.device);
  const bool named = mapping != nullptr && mapping->protocol != WireProtocol::Kavro;
  EXPECT_EQ(named ? ProtocolName(mapping->protocol) : "", c.protocol);
  EXPECT_EQ(text.Problems().empty() ? "" : text.Problems().front(), c.problem);
}

INSTANTIATE_TEST_SUITE_P(
    MappingsFile, MappingLineTest,
    testing::Values(
        LineCase{"Plain", "COM7 /dev/ttyUSB0", "/dev/ttyUSB0", "", ""},
        LineCase{"AnyCaseAndBlanks", "\tcom7   /dev/ttyUSB0  \r", "/dev/ttyUSB0", "", ""},
        LineCase{"WithProtocol", "COM7 /dev/serial/by-id/x osdp scbk=0011", "/dev/serial/by-id/x",
                 "osdp", ""},
        LineCase{"Comment", "# COM7 /dev/ttyUSB0", "", "", ""},
        LineCase{"NoDevice", "COM7", "", "", "line 3: expected COMn DEVICE"},
        LineCase{"BareNumber", "7 /dev/ttyUSB0", "", "", "line 3: '7' is not COM1 to COM255"},
        LineCase{"Zero", "COM0 /dev/ttyUSB0", "", "", "line 3: 'COM0' is not COM1 to COM255"},
        LineCase{"TooHigh", "COM256 /dev/ttyUSB0", "", "",
                 "line 3: 'COM256' is not COM1 to COM255"},
        LineCase{"RelativeDevice", "COM7 ttyUSB0", "", "",
                 "line 3: 'ttyUSB0' is not an absolute device path"},
        LineCase{"BadProtocol", "COM7 /dev/ttyUSB0 OSDP!", "", "",
                 "line 3: 'OSDP!' is not a protocol name"},
        LineCase{"UnknownProtocol", "COM7 /dev/ttyUSB0 modbus", "", "",
                 "line 3: 'modbus' is not a protocol of the library (osdp, kavro)"},
        LineCase{"OwnProtocolNamed", "COM7 /dev/ttyUSB0 kavro", "/dev/ttyUSB0", "", ""},
        LineCase{"TraceIsNoMapping", "COM7 trace /home/op/com7.pcapng", "", "", ""},
        LineCase{"TraceRelative", "COM7 trace com7.pcapng", "", "",
                 "line 3: expected COMn trace FILE, FILE an absolute path without spaces"},
        LineCase{"TraceWithoutFile", "COM7 trace", "", "",
                 "line 3: expected COMn trace FILE, FILE an absolute path without spaces"},
        LineCase{"TraceOfNoPort", "COM0 trace /tmp/t", "", "",
                 "line 3: 'COM0' is not COM1 to COM255"},
        LineCase{"TracedTwice", "COM7 trace /tmp/a\nCOM7 trace /tmp/b", "", "",
                 "line 4: COM7 is traced above already"},
        LineCase{"BadSetting", "COM7 /dev/ttyUSB0 osdp scbk", "", "",
                 "line 3: 'scbk' is not NAME=VALUE"},
        LineCase{"KeyInPlaceOfProtocol", "COM7 /dev/ttyUSB0 scbk=00112233445566778899aabbccddeeff",
                 "", "", "line 3: 'scbk=...' is not a protocol name"},
        LineCase{"KeyWithoutItsName", "COM7 /dev/ttyUSB0 osdp 00112233445566778899aabbccddeeff", "",
                 "", "line 3: '...' is not NAME=VALUE"},
        LineCase{"Server", "COM7 rfc2217://door.example:4001 network-ms=80 tls-ca=COM7-ca.pem osdp",
                 "rfc2217://door.example:4001", "osdp", ""},
        LineCase{"ServerIpv6", "COM7 tcp://[FD00::7]:4001", "tcp://[FD00::7]:4001", "", ""},
        LineCase{"AllowanceTooLong", "COM7 tcp://box:4001 network-ms=5001", "", "",
                 "line 3: 'network-ms=5001': network-ms must be 0 to 5000"},
        LineCase{"CaOutsideTheFolder", "COM7 tcp://box:4001 tls-ca=../ca.pem", "", "",
                 "line 3: 'tls-ca=../ca.pem': tls-ca must name a file in the mappings folder"},
        LineCase{"ServerPortTooHigh", "COM7 tcp://box:99999", "", "",
                 "line 3: 'tcp://box:99999': the port must be 1 to 65535"},
        LineCase{"MappedTwice", "COM7 /dev/ttyUSB0\nCOM7 /dev/ttyUSB1", "/dev/ttyUSB0", "",
                 "line 4: COM7 is mapped above already"}),
    [](const testing::TestParamInfo<LineCase>& info) { return info.param.name; });

// A trace line stands beside the mapping of its number: each is set and removed alone, and
// a file of mappings alone reads as before.
TEST(MappingsFile, TracesAreKeptBesideTheMappings) {
  MappingsText text = MappingsText::Parse("# mine\nCOM3 /dev/a osdp\nCOM3 trace /t/old\n");
  EXPECT_TRUE(text.Problems().empty());
  ASSERT_NE(text.TraceFile(3), nullptr);
  EXPECT_EQ(*text.TraceFile(3), "/t/old");
  EXPECT_EQ(text.TraceFile(4), nullptr);
  EXPECT_EQ(text.SetTrace(PortTrace{3, "/t/new"}), "/t/old");
  EXPECT_EQ(text.SetTrace(PortTrace{9, "/t/nine"}), std::nullopt);
  EXPECT_EQ(text.Format().view(),
            "# mine\nCOM3 /dev/a osdp\nCOM3 trace /t/new\nCOM9 trace /t/nine\n");
  // Unmapping keeps the trace, ending the trace keeps the mapping.
  EXPECT_TRUE(text.Remove(3));
  EXPECT_NE(text.TraceFile(3), nullptr);
  text.Set(PortMapping{3, "/dev/b", {}, {}, {}, {}, {}});
  EXPECT_TRUE(text.RemoveTrace(3));
  EXPECT_FALSE(text.RemoveTrace(3));
  EXPECT_EQ(text.Format().view(), "# mine\nCOM9 trace /t/nine\nCOM3 /dev/b\n");
  ASSERT_EQ(text.Traces().size(), 1u);
  EXPECT_EQ(text.Traces().front().number, 9);

  // A new file starts with the lines that tell its format, a trace line among them.
  MappingsText fresh;
  fresh.SetTrace(PortTrace{2, "/t/two"});
  EXPECT_NE(fresh.Format().view().find("# or COMn trace FILE\n"), std::string_view::npos);
}

TEST(MappingsFile, ChangesKeepEveryOtherLine) {
  MappingsText text = MappingsText::Parse(
      "# mine\nCOM2 /dev/a\nnonsense here\nCOM5 /dev/b osdp scbk=01\nCOM2 /dev/c\n");
  const std::optional<PortMapping> replaced =
      text.Set(PortMapping{5, "/dev/d", {}, {}, {}, {}, {}});
  ASSERT_TRUE(replaced && replaced->key);
  EXPECT_EQ(replaced->key->view(), "01");
  // Both lines of COM2 go, the new one in the first's place.
  text.Set(PortMapping{2, "/dev/e", {}, {}, {}, {}, {}});
  text.Set(PortMapping{9, "/dev/f", WireProtocol::Osdp, {}, secret::Text("02"), {}, {}});
  EXPECT_EQ(text.Format().view(),
            "# mine\nCOM2 /dev/e\nnonsense here\nCOM5 /dev/d\nCOM9 /dev/f osdp scbk=02\n");
  EXPECT_TRUE(text.Remove(5));
  EXPECT_FALSE(text.Remove(5));
  EXPECT_EQ(text.Mappings().size(), 2u);
  // A new file starts with a header that tells its format.
  MappingsText fresh;
  fresh.Set(PortMapping{3, "/dev/x", {}, {}, {}, {}, {}});
  const secret::Text written = fresh.Format();
  EXPECT_EQ(MappingsText::Parse(written.view()).Format().view(), written.view());
  EXPECT_EQ(written.view().rfind("# ", 0), 0u);
  EXPECT_NE(written.view().find("\nCOM3 /dev/x\n"), std::string::npos);
}

TEST(MappingsFile, PortNumbers) {
  EXPECT_EQ(ParsePortNumber("3"), 3);
  EXPECT_EQ(ParsePortNumber("com255"), 255);
  for (const char* bad : {"", "0", "256", "-1", "+3", "3x", "COM", "COMCOM3", "1000"}) {
    EXPECT_EQ(ParsePortNumber(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace kavro::ports
