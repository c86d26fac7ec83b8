#include "Ser2net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

const char* AccepterName(Accepter accepter) {
  switch (accepter) {
    case Accepter::Raw:
      return "raw";
    case Accepter::Rfc2217:
      return "rfc2217";
    case Accepter::RawTls:
      return "raw_tls";
    case Accepter::Rfc2217Tls:
      return "rfc2217_tls";
  }
  return "?";
}

bool IsTls(Accepter accepter) {
  return accepter == Accepter::RawTls || accepter == Accepter::Rfc2217Tls;
}

std::uint16_t FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  std::uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

Ser2net::Ser2net(const std::string& folder, Ser2netOptions options)
    : folder_(folder), options_(std::move(options)) {
  if (options_.port == 0) options_.port = FreeLoopbackPort();
  std::string accepter = "tcp," + options_.address + "," + std::to_string(options_.port);
  if (IsTls(options_.accepter)) {
    accepter = "ssl(key=" + options_.key + ",cert=" + options_.cert + ")," + accepter;
  }
  if (options_.accepter == Accepter::Rfc2217 || options_.accepter == Accepter::Rfc2217Tls) {
    accepter = "telnet(rfc2217)," + accepter;
  }
  std::ofstream(folder_ + "/ser2net.yaml")
      << "connection: &kavro\n"
      << "  accepter: " << accepter << "\n"
      << "  connector: serialdev," << options_.device << ",9600n81,local\n"
      << "  options:\n"
      << "    kickolduser: " << (options_.kickOldUser ? "true" : "false") << "\n";
  Start();
}

Ser2net::~Ser2net() {
  Stop();
}

bool Ser2net::Start() {
  if (pid_ > 0) return true;
  std::vector<std::string> args;
  if (!options_.netns.empty()) args = {"ip", "netns", "exec", options_.netns};
  const std::vector<std::string> own = {
      SER2NET_PROGRAM, "-n", "-u", "-P", folder_ + "/ser2net.pid", "-c", folder_ + "/ser2net.yaml"};
  args.insert(args.end(), own.begin(), own.end());
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string log = folder_ + "/ser2net.log";
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    pid_ = -1;
    return false;
  }
  // Ready once its socket listens; a connection to find out would be a client of its own.
  for (int i = 0; i < 500; ++i) {
    if (Listening()) return true;
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Stop();
  return false;
}

void Ser2net::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string Ser2net::log() const {
  std::ostringstream text;
  text << std::ifstream(folder_ + "/ser2net.log").rdbuf();
  return text.str();
}

// A listening socket on the port in ser2net's own network namespace (/proc/PID/net/tcp:
// state 0A is LISTEN).
bool Ser2net::Listening() const {
  char port[8];
  std::snprintf(port, sizeof port, ":%04X", options_.port);
  for (const char* table : {"/net/tcp", "/net/tcp6"}) {
    std::ifstream file("/proc/" + std::to_string(pid_) + table);
    for (std::string line; std::getline(file, line);) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (local.size() > 5 && local.ends_with(port) && state == "0A") return true;
    }
  }
  return false;
}
