// Why a serial device server does not open, in words, as `kavro2k-ports check` says it with
// its exit status (1: the port did not open): each way it can fail made on purpose on the
// loopback, by a hostile server of the tests' own or a real ser2net with a certificate
// wrong in one way; and the same words in the library's trace of an InicializaCom.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "HostilePeer.h"
#include "NetworkFixture.h"
#include "Ser2net.h"
#include "TestCertificates.h"
#include "library_sim_process.h"
#include "tests/support/ShellRun.h"

namespace {

constexpr int kSimPort = 44;
constexpr int kComPort = 45;

using CheckRun = kavro::test::ShellRun;

// kavro2k-ports check COMn in this process's environment (its mappings).
CheckRun Check(const std::string& extra = "") {
  return kavro::test::RunShell(std::string(KAVRO_PORTS_PATH) + " check " +
                               std::to_string(kComPort) + " " + extra);
}

std::string Com() {
  return "COM" + std::to_string(kComPort);
}

class ReasonsTest : public NetworkTest {
 protected:
  void MapPeer(const HostilePeer& peer) {
    Map(Com() + " rfc2217://127.0.0.1:" + std::to_string(peer.port()));
  }
  // A TLS ser2net for localhost with `key` and `cert`, the mapping trusting `ca`.
  void ServeTls(const std::string& ca, const std::string& key, const std::string& cert) {
    if (!sim_) {
      sim_ = std::make_unique<SimProcess>(kSimPort, std::vector<std::string>{});
      ASSERT_TRUE(sim_->started());
    }
    Ser2netOptions options;
    options.accepter = Accepter::Rfc2217Tls;
    options.device = sim_->link();
    options.key = key;
    options.cert = cert;
    server_ = std::make_unique<Ser2net>(folder(), options);
    ASSERT_TRUE(server_->started()) << server_->log();
    TrustCa(kComPort, ca);
    Map(Com() + " rfc2217://localhost:" + std::to_string(server_->port()) + " tls-ca=" + Com() +
        "-ca.pem");
  }
  void ExpectNotOpened(const std::string& words) {
    const CheckRun run = Check();
    EXPECT_EQ(run.code, 1) << run.out;
    EXPECT_NE(run.out.find("  open         failed at 9600 bit/s after "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(words), std::string::npos) << run.out;
  }

  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<Ser2net> server_;
};

// A server of the tests' own that misbehaves one way at the open.
struct PeerCase {
  const char* name;
  std::function<void(PeerBehaviour&)> set;
  std::string says;
  friend void PrintTo(const PeerCase& c, std::ostream* os) { *os << c.name; }
};

class PeerReasons : public ReasonsTest, public testing::WithParamInterface<PeerCase> {};

TEST_P(PeerReasons, CheckSaysWhyInWords) {
  PeerBehaviour behaviour;
  GetParam().set(behaviour);
  HostilePeer peer(behaviour);
  MapPeer(peer);
  ExpectNotOpened(GetParam().says);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, PeerReasons,
    testing::Values(
        PeerCase{"OptionRefused", [](PeerBehaviour& b) { b.refuseComPort = true; },
                 "RFC 2217: the server refused the COM-PORT option"},
        PeerCase{"AnotherSpeed", [](PeerBehaviour& b) { b.setSpeed = 19200; },
                 "RFC 2217: the server set speed 19200 bit/s where speed 9600 bit/s was asked "
                 "for"},
        PeerCase{"NoAnswer", [](PeerBehaviour& b) { b.agree = false; },
                 "RFC 2217: the server did not agree the COM-PORT option within the open's "
                 "bound"}),
    [](const testing::TestParamInfo<PeerCase>& info) { return info.param.name; });

TEST_F(ReasonsTest, NobodyListeningIsRefused) {
  const std::uint16_t port = FreeLoopbackPort();
  Map(Com() + " tcp://127.0.0.1:" + std::to_string(port));
  ExpectNotOpened("127.0.0.1 port " + std::to_string(port) +
                  " refused the connection (nothing listens there)");
}

TEST_F(ReasonsTest, ACertificateOfAnotherCaNamesItsSubjectAndIssuer) {
  const TestCertificates certificates = MakeTestCertificates(folder());
  ASSERT_TRUE(certificates.made);
  ServeTls(certificates.ca, certificates.rogueKey, certificates.rogueCert);
  ExpectNotOpened("TLS: the server's certificate (subject ");
  ExpectNotOpened("is signed by another CA than the mapping's");
}

// Each certificate wrong in one way, in its own words.
TEST_F(ReasonsTest, EachWrongCertificateSaysWhatIsWrong) {
  ASSERT_TRUE(MakeTestCertificates(folder()).made);
  const std::vector<RefusedCertificate> refused = MakeRefusedCertificates(folder());
  ASSERT_FALSE(refused.empty());
  const std::map<std::string, std::string> says = {
      {"another_host", "one whose subjectAltName does not name localhost"},
      {"cn_only", "one whose subjectAltName does not name localhost"},
      {"client_only", "not for a server (its key usage)"},
      {"issuer_not_ca", "TLS: the server's certificate"}};
  for (const RefusedCertificate& certificate : refused) {
    SCOPED_TRACE(certificate.why);
    server_.reset();
    ServeTls(certificate.ca, certificate.key, certificate.cert);
    ASSERT_TRUE(says.contains(certificate.why));
    ExpectNotOpened(says.at(certificate.why));
  }
}

// A server certificate for localhost, signed by the test CA in `folder`, that expired in
// 2020; "" when openssl could not make it.
std::string MakeExpiredCertificate(const std::string& folder) {
  const std::string db = folder + "/expired-db";
  std::filesystem::create_directories(db);
  std::ofstream(db + "/index.txt").close();
  std::ofstream(db + "/serial") << "01\n";
  std::ofstream(folder + "/expired.cnf")
      << "[ca]\ndefault_ca = d\n[d]\ndatabase = " << db << "/index.txt\nserial = " << db
      << "/serial\nnew_certs_dir = " << db << "\ndefault_md = sha256\npolicy = p\n"
      << "[p]\ncommonName = supplied\n[ext]\nsubjectAltName = DNS:localhost,IP:127.0.0.1\n"
      << "basicConstraints = CA:FALSE\nextendedKeyUsage = serverAuth\n";
  const std::string base = folder + "/expired";
  const std::string made =
      "openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "
      "/CN=localhost -keyout " +
      base + ".key -out " + base +
      ".csr >/dev/null 2>&1 && "
      "openssl ca -batch -config " +
      folder + "/expired.cnf -cert " + folder + "/ca.pem -keyfile " + folder + "/ca.key -in " +
      base + ".csr -out " + base +
      ".pem -startdate 20200101000000Z "
      "-enddate 20200102000000Z -extensions ext >/dev/null 2>&1";
  return std::system(made.c_str()) == 0 ? base : "";
}

TEST_F(ReasonsTest, AnExpiredCertificateIsSaidSo) {
  const TestCertificates certificates = MakeTestCertificates(folder());
  ASSERT_TRUE(certificates.made);
  const std::string expired = MakeExpiredCertificate(folder());
  ASSERT_FALSE(expired.empty()) << "openssl could not make the expired certificate";
  ServeTls(certificates.ca, expired + ".key", expired + ".pem");
  ExpectNotOpened(
      "TLS: the server's certificate (subject /CN=localhost, issuer /CN=kavro test "
      "ca) is expired: certificate has expired");
}

// The trust checks: a CA file or a mappings file that others may change.
TEST_F(ReasonsTest, FilesOthersMayChangeAreSaidSo) {
  const TestCertificates certificates = MakeTestCertificates(folder());
  ASSERT_TRUE(certificates.made);
  ServeTls(certificates.ca, certificates.key, certificates.cert);
  ASSERT_EQ(Check().code, 0) << Check().out;
  const std::string config = folder() + "/config/kavro2k";
  chmod((config + "/" + Com() + "-ca.pem").c_str(), 0666);
  ExpectNotOpened("TLS: the CA file is not trusted: ");
  ExpectNotOpened("may be written by others");
  chmod((config + "/" + Com() + "-ca.pem").c_str(), 0600);
  chmod((config + "/ports").c_str(), 0666);
  const CheckRun run = Check();
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(
      run.out.find("the mappings file is not read: " + config + "/ports may be written by others"),
      std::string::npos)
      << run.out;
}

// The library's trace of InicializaCom holds the same words.
TEST_F(ReasonsTest, TheTraceNotesTheReason) {
  PeerBehaviour behaviour;
  behaviour.refuseComPort = true;
  HostilePeer peer(behaviour);
  MapPeer(peer);
  const std::string trace = folder() + "/trace.pcapng";
  setenv("KAVRO2K_TRACE", trace.c_str(), 1);
  EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPEN_FAILED);
  unsetenv("KAVRO2K_TRACE");
  std::ifstream file(trace, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  EXPECT_NE(bytes.str().find("not opened: RFC 2217: the server refused the COM-PORT option"),
            std::string::npos);
}

}  // namespace
