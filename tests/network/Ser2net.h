// A ser2net that a test owns: started in the foreground with a YAML file of the test's own,
// serving one serial device (a simulator's pseudo-terminal) on a free loopback port, and
// stopped and started again on the same port. It may run inside a network namespace.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

enum class Accepter {
  Raw,         // tcp,...
  Rfc2217,     // telnet(rfc2217),tcp,...
  RawTls,      // ssl(...),tcp,...
  Rfc2217Tls,  // telnet(rfc2217),ssl(...),tcp,...
};

const char* AccepterName(Accepter accepter);
bool IsTls(Accepter accepter);

struct Ser2netOptions {
  Accepter accepter = Accepter::Rfc2217;
  std::string device;  // the serial side
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;    // 0: a free loopback port
  std::string key, cert;     // with TLS: the server's key and certificate files
  std::string netns;         // "": the test's own network namespace
  bool kickOldUser = false;  // a new client displaces the one connected
};

class Ser2net {
 public:
  // Writes its YAML into `folder` and starts it; started() says whether it listens.
  Ser2net(const std::string& folder, Ser2netOptions options);
  ~Ser2net();
  bool Start();
  void Stop();
  bool started() const { return pid_ > 0; }
  std::uint16_t port() const { return options_.port; }
  std::string log() const;

 private:
  bool Listening() const;

  std::string folder_;
  Ser2netOptions options_;
  pid_t pid_ = -1;
};

// A TCP port nobody listens on now on 127.0.0.1.
std::uint16_t FreeLoopbackPort();
