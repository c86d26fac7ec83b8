// Terminals on the far end of a pseudo-terminal pair, published as COMn in a
// port folder: the simulator's terminals with their fault hooks
// (FaultyTerminals), listening as the simulator does (sim/RequestReader).
#ifndef KAVRO_TESTS_KAVRO2K_FAKE_TERMINAL_H
#define KAVRO_TESTS_KAVRO2K_FAKE_TERMINAL_H

#include <set>
#include <string>
#include <thread>

#include "FaultyTerminals.h"

namespace kavro::test {

class FakeTerminal : public FaultyTerminals {
 public:
  // Publishes the pseudo-terminal as `folder`/COM`port`; answers for `addresses`.
  FakeTerminal(const std::string& folder, int port, const std::set<std::uint8_t>& addresses);
  ~FakeTerminal() override;

  // The device disappears: the master side is closed (the link stays, dangling).
  void Vanish();

  std::string SlavePath() const { return slavePath_; }
  std::string LinkPath() const { return linkPath_; }

 private:
  void Run();

  int master_ = -1;
  int slave_ = -1;  // kept open so that the master never sees a hang-up
  int wake_[2] = {-1, -1};
  std::string slavePath_;
  std::string linkPath_;
  std::thread thread_;
};

}  // namespace kavro::test

#endif
