// Command 104 (a display message) at 9600 bit/s to a paced kavro-sim, on its pseudo-terminal
// and through ser2net on the loopback: raw TCP, RFC 2217 and RFC 2217 over TLS. Each call's
// extra time over the pseudo-terminal's is what the network path adds, the figure the
// mappings' default allowance (network-ms) is chosen from. Also InicializaCom's time on the
// loopback, and the time from ser2net's return to the first call that works. Beside ours, a
// bare client's command through the same ser2net (raw and RFC 2217): what the server itself
// takes, so that ours less it is the library's own part.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BareClient.h"
#include "Ser2net.h"
#include "TestCertificates.h"
#include "kavro2k.h"
#include "library_sim_process.h"

namespace {

constexpr int kSimPort = 50, kComPort = 51, kSpeed = 9600, kRounds = 40, kOpens = 20,
              kReconnects = 5;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures {
  double median = 0, max = 0;
  int failed = 0;
};

Figures Summary(std::vector<double> times, int failed) {
  Figures figures;
  figures.failed = failed;
  if (times.empty()) return figures;
  std::sort(times.begin(), times.end());
  figures.median = times[times.size() / 2];
  figures.max = times.back();
  return figures;
}

// kRounds paced calls of command 104 on the open port.
Figures PacedCalls() {
  std::array<std::uint8_t, 100> message{};
  for (int i = 0; i < 32; ++i) message[i] = static_cast<std::uint8_t>('A' + i % 26);
  message[32] = 2;
  Envia_Dados(1, message.data(), 104, 33, 0);  // the RESET that starts the session
  std::vector<double> times;
  int failed = 0;
  for (int i = 0; i < kRounds; ++i) {
    const auto start = Clock::now();
    const int result = Envia_Dados(1, message.data(), 104, 33, 0);
    const auto took = Clock::now() - start;
    if (result == K2K_ACCEPTED) {
      times.push_back(Ms(took));
    } else {
      ++failed;
    }
  }
  return Summary(times, failed);
}

class Bench {
 public:
  Bench() {
    char name[] = "/tmp/kavro-bench-net-XXXXXX";
    if (mkdtemp(name) == nullptr) std::exit(1);
    folder_ = name;
    mappings_ = folder_ + "/config/kavro2k";
    std::filesystem::create_directories(mappings_);
    chmod((folder_ + "/config").c_str(), 0700);
    chmod(mappings_.c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (folder_ + "/config").c_str(), 1);
    certificates_ = MakeTestCertificates(folder_);
    std::filesystem::copy_file(certificates_.ca, mappings_ + "/COM51-ca.pem");
    chmod((mappings_ + "/COM51-ca.pem").c_str(), 0600);
  }
  ~Bench() { std::filesystem::remove_all(folder_); }

  // Serves `device` and maps COM51 to it with `allowance` ("" for the default).
  std::unique_ptr<Ser2net> Server(Accepter accepter, const std::string& device,
                                  const std::string& allowance) {
    Ser2netOptions options;
    options.accepter = accepter;
    options.device = device;
    options.key = certificates_.key;
    options.cert = certificates_.cert;
    auto server = std::make_unique<Ser2net>(folder_, options);
    const std::string scheme = accepter == Accepter::Raw ? "tcp://" : "rfc2217://";
    const std::string host = IsTls(accepter) ? "localhost" : "127.0.0.1";
    std::string line = "COM51 " + scheme + host + ":" + std::to_string(server->port());
    if (IsTls(accepter)) line += " tls-ca=COM51-ca.pem";
    line_ = line;
    Allow(allowance);
    return server;
  }
  void Allow(const std::string& allowance) {
    std::ofstream(mappings_ + "/ports")
        << line_ << (allowance.empty() ? "" : " network-ms=" + allowance) << "\n";
    chmod((mappings_ + "/ports").c_str(), 0600);
  }

 private:
  std::string folder_, mappings_, line_;
  TestCertificates certificates_;
};

void Print(const char* label, const Figures& figures) {
  std::printf("paced %s: median %.1f ms max %.1f ms failed %d of %d\n", label, figures.median,
              figures.max, figures.failed, kRounds);
}

}  // namespace

int main() {
  Bench bench;
  SimProcess sim(kSimPort, {"--pace"});
  if (!sim.started()) return 1;

  if (InicializaCom(kSimPort, kSpeed) != K2K_OPENED) return 1;
  const Figures pty = PacedCalls();
  FinalizaCom();
  Print("pty", pty);

  const std::vector<std::pair<Accepter, const char*>> paths = {
      {Accepter::Raw, "raw"}, {Accepter::Rfc2217, "rfc2217"}, {Accepter::Rfc2217Tls, "tls"}};
  double worstExtra = 0;
  for (const auto& [accepter, name] : paths) {
    // With a large allowance no call fails, so every call's time shows what the network
    // path adds; then the calls again with the default allowance.
    auto server = bench.Server(accepter, sim.link(), "1000");
    if (!server->started()) return 1;
    // The time InicializaCom takes on the loopback, connection and negotiation included.
    std::vector<double> opens;
    for (int i = 0; i < kOpens; ++i) {
      const auto start = Clock::now();
      const int opened = InicializaCom(kComPort, kSpeed);
      if (opened == K2K_OPENED) opens.push_back(Ms(Clock::now() - start));
      FinalizaCom();
    }
    const Figures open = Summary(opens, kOpens - static_cast<int>(opens.size()));
    std::printf("open %s: median %.1f ms max %.1f ms failed %d of %d\n", name, open.median,
                open.max, open.failed, kOpens);
    if (InicializaCom(kComPort, kSpeed) != K2K_OPENED) return 1;
    const Figures paced = PacedCalls();
    Print(name, paced);
    worstExtra = std::max(worstExtra, paced.max - pty.median);
    FinalizaCom();
    bench.Allow("");
    if (InicializaCom(kComPort, kSpeed) != K2K_OPENED) return 1;
    const Figures allowed = PacedCalls();
    std::printf("default allowance %s: failed %d of %d\n", name, allowed.failed, kRounds);
    bench.Allow("0");
    FinalizaCom();
    if (InicializaCom(kComPort, kSpeed) != K2K_OPENED) return 1;
    const Figures none = PacedCalls();
    std::printf("no allowance %s: failed %d of %d\n", name, none.failed, kRounds);

    if (accepter == Accepter::Rfc2217) {
      // ser2net's return: the time from its listening again to the first call that works.
      std::vector<double> backs;
      for (int i = 0; i < kReconnects; ++i) {
        server->Stop();
        Envia_Dados(1, std::array<std::uint8_t, 100>{}.data(), 8, 0, 0);  // finds it gone
        server->Start();
        const auto start = Clock::now();
        std::array<std::uint8_t, 100> block{};
        for (int calls = 0; calls < 20 && Envia_Dados(1, block.data(), 8, 0, 0) != 31; ++calls) {
        }
        backs.push_back(Ms(Clock::now() - start));
      }
      const Figures back = Summary(backs, 0);
      std::printf("reconnect rfc2217: median %.1f ms max %.1f ms of %d\n", back.median, back.max,
                  kReconnects);
    }
    FinalizaCom();

    // The same command from a bare client through the same server: what ser2net and the
    // simulator take alone. TLS has no bare client (it would be a TLS client of its own).
    if (!IsTls(accepter)) {
      int failed = 0;
      const Figures bare = Summary(
          BareCommands(server->port(), accepter == Accepter::Rfc2217, kRounds, failed), failed);
      std::printf("bare %s: median %.1f ms max %.1f ms failed %d of %d\n", name, bare.median,
                  bare.max, bare.failed, kRounds);
      // Of our part, the line left quiet for one character time before each request is the
      // protocol's; the rest is the library's own work.
      const double quiet = 10.0 * 1000.0 / kSpeed;
      std::printf("our part %s: median %.2f ms, of it %.2f ms quiet time before the request\n",
                  name, paced.median - bare.median, quiet);
    }
  }
  std::printf("worst extra over the pseudo-terminal's median: %.1f ms\n", worstExtra);
  sim.Stop();
  return 0;
}
