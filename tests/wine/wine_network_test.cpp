// KAVRO2K.DLL's network port under Wine: Winsock, and TLS through Schannel, against a real
// ser2net on the host's loopback with kavro-sim on its serial side. The mapping is a line
// of %APPDATA%\kavro2k\ports in the prefix, as a Windows user writes it by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Ser2net.h"
#include "TestCertificates.h"
#include "WineClientTest.h"
#include "library_sim_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSimPort = 44, kComPort = 45;

std::string Bytes(std::size_t count, int value) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += " " + std::to_string(value);
  return text;
}

class WineNetworkTest : public WineClientTest {
 protected:
  void SetUp() override {
    WineClientTest::SetUp();
    if (HasFatalFailure()) return;
    char name[] = "/tmp/kavro-wine-net-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    mappings_ = MappingsFolder();
    ASSERT_FALSE(mappings_.empty()) << "no AppData folder in the Wine prefix";
    fs::create_directories(mappings_);
  }
  void TearDown() override {
    WineClientTest::TearDown();
    std::error_code ignored;
    fs::remove(mappings_ / "ports", ignored);
    fs::remove(mappings_ / ("COM" + std::to_string(kComPort) + "-ca.pem"), ignored);
    fs::remove_all(folder_, ignored);
  }

  // The mapping file holds `line`, after a comment and a device line that is not taken.
  void Map(const std::string& line) {
    std::ofstream(mappings_ / "ports") << "# written by hand\r\nCOM3 /dev/ttyS2\r\n"
                                       << line << "\r\n";
  }
  void TrustCa(const std::string& ca) {
    fs::copy_file(ca, mappings_ / ("COM" + std::to_string(kComPort) + "-ca.pem"),
                  fs::copy_options::overwrite_existing);
  }

  std::string folder_;
  fs::path mappings_;
};

class WineNetwork : public WineNetworkTest, public testing::WithParamInterface<Accepter> {};

TEST_P(WineNetwork, CallsThroughTheServer) {
  SimProcess sim(kSimPort, {"--pace"});
  ASSERT_TRUE(sim.started());
  Ser2netOptions options;
  options.accepter = GetParam();
  options.device = sim.link();
  std::string line = "COM" + std::to_string(kComPort) + " ";
  line += GetParam() == Accepter::Raw ? "tcp://" : "rfc2217://";
  if (IsTls(GetParam())) {
    const TestCertificates certificates = MakeTestCertificates(folder_);
    ASSERT_TRUE(certificates.made);
    options.key = certificates.key;
    options.cert = certificates.cert;
    TrustCa(certificates.ca);
  }
  Ser2net server(folder_, options);
  ASSERT_TRUE(server.started()) << server.log();
  line += (IsTls(GetParam()) ? "localhost:" : "127.0.0.1:") + std::to_string(server.port());
  if (IsTls(GetParam())) line += " tls-ca=COM" + std::to_string(kComPort) + "-ca.pem";
  Map(line);

  ASSERT_EQ(Call("open " + std::to_string(kComPort) + " 9600"), "1");
  EXPECT_EQ(Call("send 1 8"), "31");
  EXPECT_EQ(Call("send 1 55 1 2 3"), "32");
  sim.Send("card 1 reader1 12345678");
  ASSERT_TRUE(sim.WaitForLines("T1 event queued", 1));
  EXPECT_EQ(Call("poll 1 207 22"), "40 2 0 1 2 3 4 5 6 7 8" + Bytes(12, 255));
  EXPECT_EQ(Call("poll 1 207 22"), "41" + Bytes(22, 0));
  EXPECT_EQ(sim.Count("T1 beep"), 1u);

  // The server gone and back: 33 at once, then the calls work without a new open.
  server.Stop();
  EXPECT_EQ(Call("send 1 8"), "33");
  ASSERT_TRUE(server.Start()) << server.log();
  EXPECT_EQ(Call("send 1 8"), "31");
}

INSTANTIATE_TEST_SUITE_P(Ser2net, WineNetwork,
                         testing::Values(Accepter::Raw, Accepter::Rfc2217, Accepter::Rfc2217Tls),
                         [](const auto& info) { return std::string(AccepterName(info.param)); });

// A TLS mapping that does not open: Schannel's handshake succeeds with any certificate, and
// the DLL's own check refuses one the mapping's CA did not sign; and what others may change
// is not taken (Wine gives a file an access list from its mode bits): the mappings file, its
// folder or the CA.
struct RefusedTls {
  const char* name;
  bool rogueCertificate;
  const char* othersMayWrite;  // in the mappings folder: "ports", "ca" or "." for the folder
};

class WineRefusedTls : public WineNetworkTest, public testing::WithParamInterface<RefusedTls> {};

TEST_P(WineRefusedTls, DoesNotOpen) {
  SimProcess sim(kSimPort, {"--pace"});
  ASSERT_TRUE(sim.started());
  const TestCertificates certificates = MakeTestCertificates(folder_);
  ASSERT_TRUE(certificates.made);
  TrustCa(certificates.ca);
  Ser2netOptions options;
  options.accepter = Accepter::Rfc2217Tls;
  options.device = sim.link();
  options.key = GetParam().rogueCertificate ? certificates.rogueKey : certificates.key;
  options.cert = GetParam().rogueCertificate ? certificates.rogueCert : certificates.cert;
  Ser2net server(folder_, options);
  ASSERT_TRUE(server.started()) << server.log();
  const std::string ca = "COM" + std::to_string(kComPort) + "-ca.pem";
  // Traced by the mapping's lasting trace, in a folder of the host's: the reason, as the
  // OpenSSL build says it.
  std::string trace = "Z:" + folder_ + "/refused.pcapng";
  for (char& c : trace) c = c == '/' ? '\\' : c;
  Map("COM" + std::to_string(kComPort) + " rfc2217://localhost:" + std::to_string(server.port()) +
      " tls-ca=" + ca + "\r\nCOM" + std::to_string(kComPort) + " trace " + trace);
  const std::string changed = GetParam().othersMayWrite;
  const fs::path path = changed == "ca" ? mappings_ / ca : mappings_ / changed;
  if (!changed.empty()) fs::permissions(path, fs::perms::others_write, fs::perm_options::add);
  EXPECT_EQ(Call("open " + std::to_string(kComPort) + " 9600"), "0");
  if (!changed.empty()) fs::permissions(path, fs::perms::others_write, fs::perm_options::remove);
  EXPECT_EQ(sim.Count("T1 "), 0u);
  if (GetParam().rogueCertificate) {
    std::ifstream file(folder_ + "/refused.pcapng", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("not opened: TLS: the server's certificate (subject "), std::string::npos);
    EXPECT_NE(bytes.find("is signed by another CA than the mapping's"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Ser2net, WineRefusedTls,
                         testing::Values(RefusedTls{"ACertificateAnotherCaSigned", true, ""},
                                         RefusedTls{"MappingsOthersMayWrite", false, "ports"},
                                         RefusedTls{"MappingsFolderOthersMayWrite", false, "."},
                                         RefusedTls{"CaOthersMayWrite", false, "ca"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Schannel's build refuses what the OpenSSL build refuses: a certificate with the host in
// its subject's CN alone, another host's, a client's, one whose issuer is no CA.
TEST_F(WineNetworkTest, CertificatesWrongInOneWayDoNotOpen) {
  SimProcess sim(kSimPort, {"--pace"});
  ASSERT_TRUE(sim.started());
  ASSERT_TRUE(MakeTestCertificates(folder_).made);
  const std::vector<RefusedCertificate> refused = MakeRefusedCertificates(folder_);
  ASSERT_FALSE(refused.empty()) << "openssl could not make the test certificates";
  for (const RefusedCertificate& certificate : refused) {
    TrustCa(certificate.ca);
    Ser2netOptions options;
    options.accepter = Accepter::Rfc2217Tls;
    options.device = sim.link();
    options.key = certificate.key;
    options.cert = certificate.cert;
    Ser2net server(folder_, options);
    ASSERT_TRUE(server.started()) << server.log();
    Map("COM" + std::to_string(kComPort) + " rfc2217://localhost:" + std::to_string(server.port()) +
        " tls-ca=COM" + std::to_string(kComPort) + "-ca.pem");
    EXPECT_EQ(Call("open " + std::to_string(kComPort) + " 9600"), "0") << certificate.why;
    Call("close");
  }
  EXPECT_EQ(sim.Count("T1 "), 0u);
}

}  // namespace
