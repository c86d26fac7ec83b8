// What the loopback alone cannot show, in namespaces the test makes: a name that does not
// exist, looked up against a resolver on the test's own loopback; and a half-open
// connection, a veth pair whose far end is set down under an open port. Each test first
// takes a mount and a network namespace of its own (so nothing it does reaches the machine's
// network, and no packet can leave it); where it may not (not root), it is skipped and says so.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "NetworkFixture.h"
#include "Ser2net.h"
#include "library_sim_process.h"

namespace {

constexpr int kSimPort = 40, kComPort = 41;

bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A network namespace and a mount namespace of the test's own, its loopback up. Empty when
// it has them; else why not.
std::string IsolateTest() {
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
    return "cannot make a namespace of its own here (needs root): not run";
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      !Shell("ip link set lo up")) {
    return "cannot set up its namespace: not run";
  }
  return {};
}

// A DNS server on 127.0.0.1:53 that answers every query "no such name" and counts them.
class NoSuchNameServer {
 public:
  NoSuchNameServer() {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(53);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    bound_ = true;
    thread_ = std::thread([this] {
      for (;;) {
        unsigned char query[512];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 12) return;
        ++queries_;
        query[2] = static_cast<unsigned char>(query[2] | 0x80);  // a response
        query[3] = static_cast<unsigned char>(0x80 | 3);         // recursion available, NXDOMAIN
        sendto(fd_, query, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&from),
               size);
      }
    });
  }
  ~NoSuchNameServer() {
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  bool bound() const { return bound_; }
  int queries() const { return queries_; }

 private:
  int fd_ = -1;
  bool bound_ = false;
  std::atomic<int> queries_{0};
  std::thread thread_;
};

using NamespaceTest = NetworkTest;

TEST_F(NamespaceTest, AHostThatDoesNotExistDoesNotOpen) {
  if (const std::string why = IsolateTest(); !why.empty()) GTEST_SKIP() << why;
  // The resolver of this namespace alone: the test's server on its loopback.
  const std::string resolver = folder() + "/resolv.conf";
  std::ofstream(resolver) << "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n";
  ASSERT_EQ(mount(resolver.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0);
  NoSuchNameServer dns;
  ASSERT_TRUE(dns.bound());

  Map("COM" + std::to_string(kComPort) + " rfc2217://kavro-door-7.invalid:2217");
  EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPEN_FAILED);
  EXPECT_GE(dns.queries(), 1);  // asked, and only on the loopback
}

TEST_F(NamespaceTest, AHalfOpenConnectionIsFoundAndTheLineComesBack) {
  if (const std::string why = IsolateTest(); !why.empty()) GTEST_SKIP() << why;
  const std::string ns = "kavro-half-" + std::to_string(getpid());
  const std::string inNs = "ip netns exec " + ns + " ";
  if (!Shell("ip netns add " + ns) || !Shell("ip link add kvh0 type veth peer name kvh1") ||
      !Shell("ip link set kvh1 netns " + ns) || !Shell("ip addr add 10.77.0.1/30 dev kvh0") ||
      !Shell("ip link set kvh0 up") || !Shell(inNs + "ip addr add 10.77.0.2/30 dev kvh1") ||
      !Shell(inNs + "ip link set kvh1 up") || !Shell(inNs + "ip link set lo up")) {
    Shell("ip netns del " + ns);
    GTEST_SKIP() << "cannot make a veth pair into a network namespace here: not run";
  }
  struct Cleanup {
    std::string ns;
    ~Cleanup() { Shell("ip netns del " + ns); }
  } cleanup{ns};

  SimProcess sim(kSimPort, {"--pace"});
  ASSERT_TRUE(sim.started());
  Ser2netOptions options;
  options.accepter = Accepter::Rfc2217;
  options.device = sim.link();
  options.address = "10.77.0.2";
  options.port = 2217;
  options.netns = ns;
  // Its own keepalive would notice the vanished client only after hours: the client that
  // comes back displaces it.
  options.kickOldUser = true;
  Ser2net server(folder(), options);
  ASSERT_TRUE(server.started()) << server.log();
  Map("COM" + std::to_string(kComPort) + " rfc2217://10.77.0.2:2217");
  ASSERT_EQ(InicializaCom(kComPort, 9600), K2K_OPENED);
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);

  // The far end's link down: nothing closes the connection, nothing answers.
  ASSERT_TRUE(Shell(inNs + "ip link set kvh1 down"));
  int calls = 0;
  std::int32_t result = 0;
  while (calls < 60 && (result = Send(1, 8)) == K2K_NO_RESPONSE) ++calls;
  EXPECT_EQ(result, K2K_COMMUNICATION_FAILURE) << "after " << calls << " calls";
  // Connecting again finds no answer there either.
  EXPECT_EQ(Send(1, 8), K2K_COMMUNICATION_FAILURE);

  ASSERT_TRUE(Shell(inNs + "ip link set kvh1 up"));
  calls = 0;
  while (calls < 20 && (result = Send(1, 8)) != K2K_ACCEPTED) ++calls;
  EXPECT_EQ(result, K2K_ACCEPTED) << "after " << calls << " calls";
}

}  // namespace
