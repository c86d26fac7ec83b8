// The library through a real ser2net to kavro-sim on a pseudo-terminal: every result kind
// through each accepter, the speed the client sets, the server restarted, a second client,
// a slow network (a delaying proxy), and servers that cannot be reached.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DelayProxy.h"
#include "LoopbackSocket.h"
#include "NetworkFixture.h"
#include "Ser2net.h"
#include "TestCertificates.h"
#include "common/protocol/Frame.h"
#include "library_sim_process.h"
#include "tests/trace/TsharkFields.h"

namespace {

constexpr int kSimPort = 40;  // the simulator's own line, which ser2net serves
constexpr int kComPort = 41;  // the COM number mapped to ser2net

std::string Scheme(Accepter accepter) {
  return accepter == Accepter::Raw || accepter == Accepter::RawTls ? "tcp://" : "rfc2217://";
}

// A plain client connected to 127.0.0.1:`port`; -1 when it cannot connect.
int Connect(std::uint16_t port) {
  return kavro::test::ConnectToLoopback(port);
}

// What a client reads until the server closes the connection (or 5 s pass).
std::string ReadToEnd(int fd) {
  timeval limit{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) text.append(buffer, n);
  return text;
}

// Five bytes for command 107 whose request, with either sequence bit, has 0xFF in its
// data and in its CRC.
Block InputsWithFfInDataAndCrc() {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::array<std::uint8_t, 5> data{0xFF, static_cast<std::uint8_t>(a),
                                             static_cast<std::uint8_t>(b), 1, 2};
      bool both = true;
      for (bool sequence : {false, true}) {
        const auto frame = kavro::protocol::MakeRequest(1, 107, data, sequence);
        std::array<std::uint8_t, kavro::protocol::kMaxFrame> wire{};
        const std::size_t size = kavro::protocol::EncodeFrame(frame, wire);
        both = both && (wire[size - 2] == 0xFF || wire[size - 1] == 0xFF);
      }
      if (both) return Block{data[0], data[1], data[2], data[3], data[4]};
    }
  }
  return Block{};
}

class Ser2netTest : public NetworkTest {
 protected:
  // The simulator (paced at the line's speed) and ser2net serving its line with `accepter`.
  void StartLine(Accepter accepter, std::vector<std::string> simArgs = {}) {
    simArgs.push_back("--pace");
    sim_ = std::make_unique<SimProcess>(kSimPort, simArgs);
    ASSERT_TRUE(sim_->started());
    Ser2netOptions options;
    options.accepter = accepter;
    options.device = sim_->link();
    if (IsTls(accepter)) {
      certificates_ = MakeTestCertificates(folder());
      ASSERT_TRUE(certificates_.made) << "openssl could not make the test certificates";
      options.key = certificates_.key;
      options.cert = certificates_.cert;
      TrustCa(kComPort, certificates_.ca);
    }
    server_ = std::make_unique<Ser2net>(folder(), options);
    ASSERT_TRUE(server_->started()) << server_->log();
  }
  // The mapping of kComPort to the server (through `port` when not its own) with `extra`.
  void MapServer(Accepter accepter, const std::string& extra = "", std::uint16_t port = 0,
                 const std::string& host = "127.0.0.1") {
    std::string line = "COM" + std::to_string(kComPort) + " " + Scheme(accepter) + host + ":" +
                       std::to_string(port != 0 ? port : server_->port());
    if (IsTls(accepter)) line += " tls-ca=COM" + std::to_string(kComPort) + "-ca.pem";
    Map(line + extra);
  }

  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<Ser2net> server_;
  TestCertificates certificates_;
};

class EveryAccepter : public Ser2netTest, public testing::WithParamInterface<Accepter> {};

TEST_P(EveryAccepter, EveryResultKindAsOnALocalLine) {
  StartLine(GetParam(), {"--terminals", "1"});
  // TLS to the name localhost once, to the address once: both are checked.
  MapServer(GetParam(), "", 0, GetParam() == Accepter::Rfc2217Tls ? "localhost" : "127.0.0.1");
  ASSERT_EQ(InicializaCom(kComPort, 9600), K2K_OPENED) << server_->log();

  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  EXPECT_EQ(Send(1, 55, 3), K2K_REFUSED);
  EXPECT_EQ(Send(9, 8), K2K_NO_RESPONSE);

  Block block{};
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_NO_EVENT);
  sim_->Send("card 1 reader1 12345678");
  ASSERT_TRUE(sim_->WaitForLines("T1 event queued", 1));
  ASSERT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_EVENT);
  Block expected{2, 0, 1, 2, 3, 4, 5, 6, 7, 8};  // 0xFF in each empty slot, in the reply's data
  std::fill(expected.begin() + 10, expected.begin() + 22, 255);
  EXPECT_EQ(block, expected);
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_NO_EVENT);

  Block message{};
  const std::string text = "     Acceso        Denegado     ";
  std::copy(text.begin(), text.end(), message.begin());
  message[32] = 2;
  EXPECT_EQ(Envia_Dados(1, message.data(), 104, 33, 0), K2K_ACCEPTED);

  Block inputs = InputsWithFfInDataAndCrc();
  ASSERT_EQ(inputs[0], 0xFF);
  EXPECT_EQ(Envia_Dados(1, inputs.data(), 107, 5, 0), K2K_ACCEPTED);
  const std::string line =
      "T1 inputs 255 " + std::to_string(inputs[1]) + " " + std::to_string(inputs[2]) + " 1 2";
  ASSERT_TRUE(sim_->WaitForLines(line, 1));
  EXPECT_EQ(sim_->Count(R"(T1 message "     Acceso     " "   Denegado     " 2s)"), 1u);
  EXPECT_EQ(sim_->Count("T1 beep"), 1u);
  EXPECT_EQ(sim_->Count("T1 event sent"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ser2net, EveryAccepter,
                         testing::Values(Accepter::Raw, Accepter::Rfc2217, Accepter::RawTls,
                                         Accepter::Rfc2217Tls),
                         [](const auto& info) { return std::string(AccepterName(info.param)); });

TEST_F(Ser2netTest, TheSpeedTheClientSetsReachesTheSerialSide) {
  StartLine(Accepter::Rfc2217);
  MapServer(Accepter::Rfc2217);
  ASSERT_EQ(InicializaCom(kComPort, 19200), K2K_OPENED);
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  sim_->Send("state");
  ASSERT_TRUE(sim_->WaitForLines("line open", 1));
  const auto lines = sim_->Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.starts_with("line open") && l.ends_with(" speed 19200");
  }));
}

TEST_F(Ser2netTest, ServerRestartedWhileACallerHoldsThePort) {
  StartLine(Accepter::Rfc2217);
  MapServer(Accepter::Rfc2217);
  ASSERT_EQ(InicializaCom(kComPort, 9600), K2K_OPENED);
  sim_->Send("card 1 reader2 4711");
  ASSERT_TRUE(sim_->WaitForLines("T1 event queued", 1));
  Block block{};
  ASSERT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_EVENT);

  server_->Stop();
  EXPECT_EQ(Send(1, 8), K2K_COMMUNICATION_FAILURE);
  EXPECT_EQ(Send(1, 8), K2K_COMMUNICATION_FAILURE);  // tried once again: nobody listens
  ASSERT_TRUE(server_->Start()) << server_->log();

  // Back without InicializaCom; the event taken before is not delivered again.
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_NO_EVENT);
  EXPECT_TRUE(sim_->WaitForLines("T1 event confirmed", 1));
  EXPECT_EQ(sim_->Count("T1 event sent"), 1u);
}

// OSDP readers behind the server, through the mapping's protocol and key: the secure
// channel is set up again once the connection is back.
TEST_F(Ser2netTest, OsdpSecureChannelSetUpAgainAfterAReconnect) {
  const std::string key = "000102030405060708090a0b0c0d0e0f";
  const std::string keyFile = folder() + "/scbk";
  std::ofstream(keyFile) << key << "\n";
  chmod(keyFile.c_str(), 0600);
  StartLine(Accepter::Rfc2217, {"--osdp", "--scbk-file", keyFile});
  MapServer(Accepter::Rfc2217, " osdp scbk=" + key);
  ASSERT_EQ(InicializaCom(kComPort, 9600), K2K_OPENED);
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  ASSERT_TRUE(sim_->WaitForLines("T1 osdp secure", 1));

  server_->Stop();
  EXPECT_EQ(Send(1, 8), K2K_COMMUNICATION_FAILURE);
  ASSERT_TRUE(server_->Start()) << server_->log();
  std::int32_t result = 0;
  for (int calls = 0; calls < 3 && (result = Send(1, 8)) != K2K_ACCEPTED; ++calls) {
  }
  EXPECT_EQ(result, K2K_ACCEPTED);
  EXPECT_TRUE(sim_->WaitForLines("T1 osdp secure", 2));
}

TEST_F(Ser2netTest, ASecondClientIsTurnedAwayAndTheFirstKeepsTheLine) {
  StartLine(Accepter::Rfc2217);
  MapServer(Accepter::Rfc2217);
  ASSERT_EQ(InicializaCom(kComPort, 9600), K2K_OPENED);
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  const int second = Connect(server_->port());
  ASSERT_GE(second, 0);
  EXPECT_NE(ReadToEnd(second).find("Port already in use"), std::string::npos);
  close(second);
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
}

class SecondClient : public Ser2netTest, public testing::WithParamInterface<Accepter> {};

// The library comes second: turned away without taking ser2net's text for the line's bytes,
// and it gets the line once the first client has gone.
TEST_P(SecondClient, TheLibraryWaitsItsTurn) {
  StartLine(GetParam());
  MapServer(GetParam());
  const int first = Connect(server_->port());
  ASSERT_GE(first, 0);
  // ser2net has taken the first client once it turns a further one away.
  const int probe = Connect(server_->port());
  ASSERT_GE(probe, 0);
  ASSERT_NE(ReadToEnd(probe).find("Port already in use"), std::string::npos);
  close(probe);

  if (GetParam() == Accepter::Rfc2217) {
    EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPEN_FAILED);
  } else {
    // Raw TCP has nothing to agree: the port opens, and the text ends the first call.
    ASSERT_EQ(InicializaCom(kComPort, 9600), K2K_OPENED);
    EXPECT_EQ(Send(1, 8), K2K_COMMUNICATION_FAILURE);
  }
  EXPECT_EQ(sim_->Count("T1 "), 0u);

  // ser2net lets the line go a moment after the first client has: each try connects anew.
  close(first);
  std::int32_t result = 0;
  for (int tries = 0; tries < 100 && result != K2K_ACCEPTED; ++tries) {
    if (GetParam() == Accepter::Rfc2217 && InicializaCom(kComPort, 9600) != K2K_OPENED) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    result = Send(1, 8);
  }
  EXPECT_EQ(result, K2K_ACCEPTED);
  EXPECT_EQ(sim_->Count("T1 beep"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Ser2net, SecondClient, testing::Values(Accepter::Raw, Accepter::Rfc2217),
                         [](const auto& info) { return std::string(AccepterName(info.param)); });

struct Delay {
  const char* name;
  int delayMs;    // each way
  int networkMs;  // the mapping's allowance; -1 for none stated (the default)
  bool succeeds;
  friend void PrintTo(const Delay& d, std::ostream* os) { *os << d.name; }
};

class DelayedNetwork : public Ser2netTest, public testing::WithParamInterface<Delay> {};

// The terminal here answers within 100 ms (KAVRO2K_REPLY_WINDOW_MS), so that 80 ms each way
// is well beyond the window without the mapping's allowance.
TEST_P(DelayedNetwork, TheMappingsAllowanceCoversTheNetwork) {
  StartLine(Accepter::Rfc2217);
  DelayProxy proxy(server_->port(), std::chrono::milliseconds(GetParam().delayMs),
                   std::chrono::milliseconds(10));
  ASSERT_NE(proxy.port(), 0);
  MapServer(Accepter::Rfc2217,
            GetParam().networkMs < 0 ? "" : " network-ms=" + std::to_string(GetParam().networkMs),
            proxy.port());
  setenv("KAVRO2K_REPLY_WINDOW_MS", "100", 1);
  const auto opened = InicializaCom(kComPort, 9600);
  unsetenv("KAVRO2K_REPLY_WINDOW_MS");
  ASSERT_EQ(opened, K2K_OPENED);
  int accepted = 0;
  for (int i = 0; i < 6; ++i) {
    const std::int32_t result = Send(1, i % 2 == 0 ? 8 : 9);
    if (GetParam().succeeds) {
      EXPECT_EQ(result, K2K_ACCEPTED) << "call " << i;
    } else {
      EXPECT_TRUE(result == K2K_NO_RESPONSE || result == K2K_COMMUNICATION_FAILURE)
          << "call " << i << ": " << result;
    }
    accepted += result == K2K_ACCEPTED;
  }
  if (GetParam().succeeds) {
    // Each carried out once, none taken twice.
    EXPECT_EQ(sim_->Count("T1 beep long"), 3u);
    EXPECT_EQ(sim_->Count("T1 beep") - sim_->Count("T1 beep long"), 3u);
  }
}

INSTANTIATE_TEST_SUITE_P(Ser2net, DelayedNetwork,
                         testing::Values(Delay{"ms20_default", 20, -1, true},
                                         Delay{"ms80_allowed", 80, 250, true},
                                         Delay{"ms80_not_allowed", 80, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Ser2netTest, ServersThatCannotBeReachedOrTrustedDoNotOpen) {
  StartLine(Accepter::Rfc2217Tls);
  // Nobody listens.
  MapServer(Accepter::Rfc2217, "", FreeLoopbackPort());
  EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPEN_FAILED);
  // TLS: the right server and CA open; the same name with another CA's certificate does not.
  MapServer(Accepter::Rfc2217Tls, "", 0, "localhost");
  EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPENED);
  FinalizaCom();
  // A CA file that others may change is not taken.
  const std::string ca = folder() + "/config/kavro2k/COM" + std::to_string(kComPort) + "-ca.pem";
  chmod(ca.c_str(), 0666);
  EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPEN_FAILED);
  chmod(ca.c_str(), 0600);
  server_.reset();
  Ser2netOptions rogueOptions;
  rogueOptions.accepter = Accepter::Rfc2217Tls;
  rogueOptions.device = sim_->link();
  rogueOptions.key = certificates_.rogueKey;
  rogueOptions.cert = certificates_.rogueCert;
  Ser2net rogue(folder(), rogueOptions);
  ASSERT_TRUE(rogue.started()) << rogue.log();
  Map("COM" + std::to_string(kComPort) + " rfc2217://localhost:" + std::to_string(rogue.port()) +
      " tls-ca=COM" + std::to_string(kComPort) + "-ca.pem");
  EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPEN_FAILED);
  // Clear text to a TLS server: no answer it can take.
  Map("COM" + std::to_string(kComPort) + " rfc2217://127.0.0.1:" + std::to_string(rogue.port()));
  EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPEN_FAILED);
  EXPECT_EQ(sim_->Count("T1 "), 0u);
}

// Each certificate wrong in one way is refused, against a CA the mapping trusts: the host
// only in the subject's CN, another host's, a client's, one signed by a certificate that is
// no CA.
TEST_F(Ser2netTest, CertificatesWrongInOneWayDoNotOpen) {
  StartLine(Accepter::Rfc2217Tls);
  const std::vector<RefusedCertificate> refused = MakeRefusedCertificates(folder());
  ASSERT_FALSE(refused.empty()) << "openssl could not make the test certificates";
  server_.reset();
  for (const RefusedCertificate& certificate : refused) {
    Ser2netOptions options;
    options.accepter = Accepter::Rfc2217Tls;
    options.device = sim_->link();
    options.key = certificate.key;
    options.cert = certificate.cert;
    Ser2net server(folder(), options);
    ASSERT_TRUE(server.started()) << server.log();
    TrustCa(kComPort, certificate.ca);
    Map("COM" + std::to_string(kComPort) + " rfc2217://localhost:" + std::to_string(server.port()) +
        " tls-ca=COM" + std::to_string(kComPort) + "-ca.pem");
    EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPEN_FAILED) << certificate.why;
    FinalizaCom();
  }
  EXPECT_EQ(sim_->Count("T1 "), 0u);
}

// The CA file is checked each time it is read, at a reconnect too: one that others may
// change meanwhile connects no more until it is mended.
TEST_F(Ser2netTest, ACaFileMadeWritableIsNotTakenAtAReconnect) {
  StartLine(Accepter::Rfc2217Tls);
  MapServer(Accepter::Rfc2217Tls, "", 0, "localhost");
  ASSERT_EQ(InicializaCom(kComPort, 9600), K2K_OPENED);
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
  const std::string ca = folder() + "/config/kavro2k/COM" + std::to_string(kComPort) + "-ca.pem";
  chmod(ca.c_str(), 0666);
  server_->Stop();
  EXPECT_EQ(Send(1, 8), K2K_COMMUNICATION_FAILURE);
  ASSERT_TRUE(server_->Start()) << server_->log();
  EXPECT_EQ(Send(1, 8), K2K_COMMUNICATION_FAILURE);
  chmod(ca.c_str(), 0600);
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
}

// The library's trace of a session through ser2net (open, a beep, a message, a poll with a
// card event, close), read by tshark field by field as sent, as on a local line.
class TracedThroughSer2net : public Ser2netTest, public testing::WithParamInterface<Accepter> {};

TEST_P(TracedThroughSer2net, TheSessionDecodesFieldByFieldAsSent) {
  StartLine(GetParam(), {"--terminals", "1,2"});
  MapServer(GetParam(), "", 0, IsTls(GetParam()) ? "localhost" : "127.0.0.1");
  const std::string trace = folder() + "/session.pcapng";
  setenv("KAVRO2K_TRACE", trace.c_str(), 1);
  const std::int32_t opened = InicializaCom(kComPort, 9600);
  unsetenv("KAVRO2K_TRACE");
  ASSERT_EQ(opened, K2K_OPENED);
  EXPECT_EQ(Send(1, K2K_CMD_SHORT_BEEP), K2K_ACCEPTED);
  Block message{};
  const std::string text = "PORTA 3 ABERTA  ";
  std::copy(text.begin(), text.end(), message.begin());
  message[32] = 2;
  EXPECT_EQ(Envia_Dados(2, message.data(), K2K_CMD_MESSAGE, K2K_CMD_MESSAGE_LENGTH, 0),
            K2K_ACCEPTED);
  sim_->Send("card 1 reader1 12345678");
  ASSERT_TRUE(sim_->WaitForLines("T1 event queued", 1));
  Block block{};
  EXPECT_EQ(Recebe_Dados(1, block.data(), kPoll, kRecordSize, 0), K2K_EVENT);
  FinalizaCom();

  std::string problem;
  const kavro::trace::testing::KavroSession session =
      kavro::trace::testing::ReadKavroSession(trace, folder(), K2K_CMD_MESSAGE, problem);
  ASSERT_EQ(problem, "");
  EXPECT_EQ(session.firstComment.rfind("opened rfc2217://", 0), 0u) << session.firstComment;
  EXPECT_NE(session.firstComment.find(IsTls(GetParam()) ? "(TLS, CA " : "at 9600 bit/s 8N1"),
            std::string::npos)
      << session.firstComment;
  EXPECT_EQ(session.lastComment, "closed");
  EXPECT_TRUE(session.everyCheckGood);
  const std::vector<std::pair<int, int>> sent = {
      {1, K2K_CMD_SHORT_BEEP}, {2, K2K_CMD_MESSAGE}, {1, kPoll}};
  EXPECT_EQ(session.requests, sent);
  EXPECT_EQ(session.dataSent,
            kavro::trace::testing::SpacedHex(message.data(), K2K_CMD_MESSAGE_LENGTH));
  EXPECT_TRUE(std::ranges::any_of(session.repliesData, [](const std::string& data) {
    return data.find("01 02 03 04 05 06 07 08") != std::string::npos;
  }));
}

INSTANTIATE_TEST_SUITE_P(Ser2net, TracedThroughSer2net,
                         testing::Values(Accepter::Rfc2217, Accepter::Rfc2217Tls),
                         [](const testing::TestParamInfo<Accepter>& info) {
                           return std::string(AccepterName(info.param));
                         });

}  // namespace
