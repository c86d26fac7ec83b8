// The simulated line: the pseudo-terminal and its port link, the terminals on it, faults
// and pacing. Driven from outside by an event loop (main.cpp's poll loop, or a window's
// socket notifier and timer): call ReadLine when lineFd() is readable, WriteLine when it is
// writable and wantsWrite(), and Tick at NextWake().
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Faults.h"
#include "InputLine.h"
#include "OsdpReader.h"
#include "PseudoTerminal.h"
#include "RequestReader.h"
#include "Terminal.h"
#include "common/osdp/Scanner.h"
#include "common/protocol/Frame.h"

namespace kavro::sim {

struct SimulatorOptions {
  int port = 3;  // published as COMn
  // --device: serve this serial device at deviceSpeed rather than a pseudo-terminal of our
  // own. No COMn link: the library opens the device's other end, which only the caller knows.
  std::string device;
  std::uint32_t deviceSpeed = 9600;
  // --speed without --device: the terminals answer only while the library has set the
  // pseudo-terminal to this speed, as terminals set to another speed hear only noise.
  std::optional<std::uint32_t> heldSpeed;
  std::vector<std::uint8_t> terminals{1};  // addresses answered
  std::vector<std::uint8_t> silent;        // terminals that start silent
  bool pace = false;                       // send replies at the speed the library set on the line
  bool paceRequests = false;  // also let each request take its wire time before the reply
  bool replace = false;       // take over a COMn link that points elsewhere
  bool showPolls = false;     // also print polls answered NO EVENT
  FaultRates faults;
  bool osdp = false;  // answer as OSDP readers rather than Kavro terminals
  OsdpReaderOptions osdpReader;
  std::uint64_t seed = 1;
};

// Everything the simulator says: output lines (standard output), complaints (standard
// error) and changes a window would redraw.
class SimulatorListener : public TerminalListener {
 public:
  virtual void OnError(const std::string& message) = 0;
  // The line was opened (published) or closed (withdrawn).
  virtual void OnLineOpenChanged(bool open) = 0;
};

class Simulator {
 public:
  Simulator(SimulatorOptions options, SimulatorListener& listener);
  ~Simulator();

  // Publishes a new pseudo-terminal as COMn, or opens the device, and says so ("serving ...").
  bool OpenLine();
  // Withdraws the link and closes the pseudo-terminal or device, as if the line were unplugged.
  void CloseLine();
  int lineFd() const { return line_.master(); }
  const std::string& linkPath() const { return link_; }
  const std::string& device() const { return line_.slaveName(); }

  // Takes what the library sent and answers it. Returns false when the line failed.
  bool ReadLine(Clock::time_point now);
  // Writes the reply bytes that are due; wantsWrite() is true while some are waiting
  // for room in the pseudo-terminal.
  void WriteLine(Clock::time_point now);
  bool wantsWrite() const { return blocked_; }

  void Tick(Clock::time_point now);
  std::optional<Clock::time_point> NextWake() const;

  // An input line's command (events, state, silent, close, open); "" or what was wrong.
  std::string Execute(const InputCommand& command, Clock::time_point now);

  Terminal* terminal(std::uint8_t address);
  const std::map<std::uint8_t, std::unique_ptr<Terminal>>& terminals() const { return terminals_; }

 private:
  struct Pending {
    std::uint8_t byte;
    Clock::time_point due;
  };

  void Answer(const protocol::Frame& request, Clock::time_point now);
  void AnswerOsdp(std::span<const std::uint8_t> packet, Clock::time_point now);
  void Queue(const std::vector<std::uint8_t>& bytes, std::uint8_t address, Clock::time_point now);
  // How the output lines name the line: "COM3", or the device's path.
  std::string LineName() const;

  SimulatorOptions options_;
  SimulatorListener& listener_;
  std::map<std::uint8_t, std::unique_ptr<Terminal>> terminals_;
  FaultInjector faults_;
  PseudoTerminal line_;
  std::string link_;
  std::string publishedTarget_;
  RequestReader reader_;
  std::map<std::uint8_t, std::unique_ptr<OsdpReader>> readers_;  // with --osdp
  osdp::Scanner scanner_;
  Clock::time_point frameStart_{};
  std::size_t frameBytes_ = 0;
  std::deque<Pending> output_;
  bool blocked_ = false;
};

}  // namespace kavro::sim
