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
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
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

// A DNS server on 127.0.0.1:53 that answers every query "no such name", or when `silent`
// none at all, and counts them.
class NoSuchNameServer {
 public:
  explicit NoSuchNameServer(bool silent = false) {
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(53);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
    bound_ = true;
    thread_ = std::thread([this, silent] {
      for (;;) {
        unsigned char query[512];
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 12) return;
        ++queries_;
        if (silent) continue;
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

// `text` in place of the system file `path`, for this mount namespace alone.
bool ReplaceSystemFile(const std::string& folder, const std::string& path,
                       const std::string& text) {
  const std::string copy = folder + "/" + path.substr(path.rfind('/') + 1);
  std::ofstream(copy) << text;
  return mount(copy.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// The resolver of this namespace alone: the test's server on its loopback.
constexpr const char* kLoopbackResolver = "nameserver 127.0.0.1\noptions attempts:1 timeout:1\n";

TEST_F(NamespaceTest, AHostThatDoesNotExistDoesNotOpen) {
  if (const std::string why = IsolateTest(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(ReplaceSystemFile(folder(), "/etc/resolv.conf", kLoopbackResolver));
  NoSuchNameServer dns;
  ASSERT_TRUE(dns.bound());

  Map("COM" + std::to_string(kComPort) + " rfc2217://kavro-door-7.invalid:2217");
  const std::string trace = folder() + "/trace.pcapng";
  setenv("KAVRO2K_TRACE", trace.c_str(), 1);
  EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPEN_FAILED);
  unsetenv("KAVRO2K_TRACE");
  EXPECT_GE(dns.queries(), 1);  // asked, and only on the loopback
  // Why, in words: in the trace, and as check prints it (run here, in this namespace).
  const std::string why = "the name kavro-door-7.invalid does not resolve";
  std::ifstream file(trace, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("not opened: " + why), std::string::npos);
  FILE* check = popen(
      (std::string(KAVRO_PORTS_PATH) + " check " + std::to_string(kComPort) + " 2>&1").c_str(),
      "r");
  ASSERT_NE(check, nullptr);
  std::string said;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, check) != nullptr) said += buffer;
  const int status = pclose(check);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << said;
  EXPECT_NE(said.find(why), std::string::npos) << said;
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

// A lookup that never gets an answer: the open gives up within its bound, and a caller that
// unloads the library at once and goes on is not hurt by anything the lookup left behind.
TEST_F(NamespaceTest, TheLibraryUnloadedAfterAHungLookupLeavesNothingRunning) {
  if (const std::string why = IsolateTest(); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(ReplaceSystemFile(folder(), "/etc/resolv.conf", kLoopbackResolver));
  NoSuchNameServer dns(/*silent=*/true);
  ASSERT_TRUE(dns.bound());
  Map("COM" + std::to_string(kComPort) + " rfc2217://kavro-door-7.test:2217");

  // The resolver's own timeout (1 s, once for each family) ends a lookup left running
  // within the wait, which is when it would touch what was unloaded.
  const std::string command = std::string(UNLOAD_AFTER_OPEN) + " " + KAVRO2K_LIBRARY + " " +
                              std::to_string(kComPort) + " 3000";
  FILE* child = popen(command.c_str(), "r");
  ASSERT_NE(child, nullptr);
  int result = -1;
  double ms = -1;
  const int read = fscanf(child, "%d %lf", &result, &ms);
  const int status = pclose(child);
  ASSERT_TRUE(WIFEXITED(status)) << "the caller ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ASSERT_EQ(read, 2);
  EXPECT_EQ(result, K2K_OPEN_FAILED);
  // The open's bound, 1500 ms, and 300 ms for a loaded machine.
  EXPECT_LE(ms, 1800);
  EXPECT_GE(dns.queries(), 1);
}

// A name whose first address goes nowhere (an IPv6 address on a link where nobody
// answers) and whose second is the server: the second is tried while the first still
// waits, and the port opens within its bound.
TEST_F(NamespaceTest, ADeadFirstAddressDoesNotHideAWorkingSecond) {
  if (const std::string why = IsolateTest(); !why.empty()) GTEST_SKIP() << why;
  // A veth pair, both ends here, only one with an address: nobody answers for the other.
  if (!Shell("ip link add kvd0 type veth peer name kvd1") || !Shell("ip link set kvd0 up") ||
      !Shell("ip link set kvd1 up") || !Shell("ip -6 addr add 2001:db8:7::1/64 dev kvd0 nodad") ||
      // An IPv4 address beside the loopback's, for ser2net, which asks for addresses of
      // the families configured.
      !Shell("ip addr add 10.78.0.1/30 dev kvd0")) {
    GTEST_SKIP() << "cannot make a veth pair in its namespace here: not run";
  }
  // IPv6 first: it takes precedence over IPv4 in the order addresses are tried.
  ASSERT_TRUE(ReplaceSystemFile(
      folder(), "/etc/hosts",
      "127.0.0.1 localhost\n2001:db8:7::2 kavro-two.test\n127.0.0.1 kavro-two.test\n"));
  SimProcess sim(kSimPort, {"--pace"});
  ASSERT_TRUE(sim.started());
  Ser2netOptions options;
  options.accepter = Accepter::Rfc2217;
  options.device = sim.link();
  Ser2net server(folder(), options);
  ASSERT_TRUE(server.started()) << server.log();
  Map("COM" + std::to_string(kComPort) +
      " rfc2217://kavro-two.test:" + std::to_string(server.port()));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(InicializaCom(kComPort, 9600), K2K_OPENED);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  EXPECT_LE(took.count(), 1800);  // the open's bound, 1500 ms, and 300 ms for a loaded machine
  EXPECT_EQ(Send(1, 8), K2K_ACCEPTED);
}

}  // namespace
