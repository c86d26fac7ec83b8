#include "Options.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <string_view>
#include <utility>

#include "PseudoTerminal.h"
#include "common/secret/HexKey.h"

namespace kavro::sim {

namespace {

bool Number(std::string_view text, unsigned long long max, unsigned long long& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc{} && end == text.data() + text.size() && value <= max;
}

bool TerminalNumber(std::string_view text, std::uint8_t& address) {
  unsigned long long value = 0;
  if (!Number(text, 255, value) || value == 0) return false;
  address = static_cast<std::uint8_t>(value);
  return true;
}

bool Rate(std::string_view text, double& rate) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), rate);
  return ec == std::errc{} && end == text.data() + text.size() && rate >= 0 && rate <= 1;
}

// "X,Y,W,H" or "X,Y,W,H,LEFT,RIGHT,TOP,BOTTOM": integers, the size positive,
// the frame's widths not negative.
bool Beside(std::string_view text, BesideWindow& window) {
  std::vector<int> numbers;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (true) {
    int n = 0;
    const auto [next, ec] = std::from_chars(at, end, n);
    if (ec != std::errc{}) return false;
    numbers.push_back(n);
    at = next;
    if (at == end) break;
    if (*at++ != ',') return false;
  }
  if (numbers.size() != 4 && numbers.size() != 8) return false;
  std::copy_n(numbers.begin(), 4, window.inside.begin());
  if (window.inside[2] <= 0 || window.inside[3] <= 0) return false;
  if (numbers.size() == 8) {
    std::array<int, 4> frame{};
    std::copy_n(numbers.begin() + 4, 4, frame.begin());
    if (std::any_of(frame.begin(), frame.end(), [](int width) { return width < 0; })) return false;
    window.frame = frame;
  }
  return true;
}

// The readers' key written as `text`; false when it is not 32 hex digits.
bool SetReadersKey(std::string_view text, OsdpReaderOptions& reader) {
  std::optional<secret::Key> key = secret::ParseHexKey(text);
  if (key) reader.scbk = std::make_shared<const secret::Key>(std::move(*key));
  return key.has_value();
}

}  // namespace

std::string ParseCommandLine(ports::Arguments args, CommandLine& out) {
  SimulatorOptions& sim = out.simulator;
  bool port = false;
  bool speed = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    auto value = [&](std::string& into) {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      out.help = true;
    } else if (arg == "--version") {
      out.version = true;
    } else if (arg == "--stay") {
      out.stay = true;
    } else if (arg == "--gui") {
      out.gui = true;
    } else if (arg == "--beside") {
      BesideWindow window;
      if (!value(v) || !Beside(v, window)) {
        return "--beside takes X,Y,WIDTH,HEIGHT and optionally LEFT,RIGHT,TOP,BOTTOM in pixels";
      }
      out.beside = window;
    } else if (arg == "--pace") {
      sim.pace = true;
    } else if (arg == "--pace-requests") {
      sim.pace = sim.paceRequests = true;
    } else if (arg == "--replace") {
      sim.replace = true;
    } else if (arg == "--show-polls") {
      sim.showPolls = true;
    } else if (arg == "--port") {
      unsigned long long n = 0;
      if (!value(v) || !Number(v, 255, n) || n == 0) return "--port takes a number from 1 to 255";
      sim.port = static_cast<int>(n);
      port = true;
    } else if (arg == "--device") {
      if (!value(sim.device) || sim.device.empty()) return "--device takes a serial device's path";
    } else if (arg == "--speed") {
      unsigned long long n = 0;
      if (!value(v) || !Number(v, 230400, n) || !IsLineSpeed(static_cast<std::uint32_t>(n))) {
        return "--speed takes a standard line speed (50 to 230400 bit/s, such as 9600)";
      }
      sim.deviceSpeed = static_cast<std::uint32_t>(n);
      speed = true;
    } else if (arg == "--terminals") {
      if (!value(v) || v.empty()) return "--terminals takes a list like 1,2";
      sim.terminals.clear();
      std::size_t start = 0;
      for (;;) {
        const std::size_t comma = v.find(',', start);
        std::uint8_t address = 0;
        if (!TerminalNumber(v.substr(start, comma - start), address)) {
          return "--terminals takes numbers from 1 to 255, not '" + v + "'";
        }
        if (std::find(sim.terminals.begin(), sim.terminals.end(), address) == sim.terminals.end()) {
          sim.terminals.push_back(address);
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (arg == "--silent") {
      std::uint8_t address = 0;
      if (!value(v) || !TerminalNumber(v, address))
        return "--silent takes a terminal from 1 to 255";
      sim.silent.push_back(address);
    } else if (arg == "--corrupt" || arg == "--cut" || arg == "--drop") {
      double rate = 0;
      if (!value(v) || !Rate(v, rate)) return std::string(arg) + " takes a fraction from 0 to 1";
      (arg == "--corrupt" ? sim.faults.corrupt
       : arg == "--cut"   ? sim.faults.cut
                          : sim.faults.drop) = rate;
    } else if (arg == "--seed") {
      unsigned long long n = 0;
      if (!value(v) || !Number(v, ~0ULL, n)) return "--seed takes a number";
      sim.seed = n;
    } else if (arg == "--osdp") {
      sim.osdp = true;
    } else if (arg == "--install") {
      sim.osdpReader.install = true;
    } else if (ports::IsKeyOption(arg)) {
      if (std::string problem = ports::TakeKeyOption(args, i, out.key); !problem.empty()) {
        return problem;
      }
      // A key on the command line is checked at once, the others once they are read.
      if (out.key.from == ports::KeyOption::From::CommandLine &&
          !SetReadersKey(out.key.key.view(), sim.osdpReader)) {
        return "--scbk takes 32 hex digits";
      }
    } else if (arg == "--bad-mac") {
      double rate = 0;
      if (!value(v) || !Rate(v, rate)) return std::string(arg) + " takes a fraction from 0 to 1";
      sim.faults.badMac = rate;
    } else if (arg == "--script") {
      if (!value(out.script) || out.script.empty()) return "--script takes a file";
    } else {
      return "unknown option " + ports::Quoted(arg);
    }
  }
  for (std::uint8_t address : sim.silent) {
    if (std::find(sim.terminals.begin(), sim.terminals.end(), address) == sim.terminals.end()) {
      return "--silent " + std::to_string(address) + ": no such terminal in --terminals";
    }
  }
  if (!sim.device.empty() && (port || sim.replace)) {
    return "--port and --replace name a COMn link, and --device publishes none: the caller "
           "opens the device's other end";
  }
  // On its own pseudo-terminal the terminals keep that speed: the line set to another one
  // is noise to them.
  if (speed && sim.device.empty()) sim.heldSpeed = sim.deviceSpeed;
  const bool keyed = out.key.from != ports::KeyOption::From::None;
  if (!sim.osdp && (keyed || sim.osdpReader.install || sim.faults.badMac > 0)) {
    return "--scbk, --install and --bad-mac go with --osdp";
  }
  if (sim.osdp) {
    for (std::uint8_t address : sim.terminals) {
      if (address > 126) return "--osdp readers have addresses 1 to 126";
    }
  }
  if (sim.faults.corrupt + sim.faults.cut + sim.faults.drop > 1) {
    return "--corrupt, --cut and --drop add up to more than 1";
  }
  return {};
}

std::string TakeKey(CommandLine& out, int input) {
  if (out.key.from == ports::KeyOption::From::None || out.simulator.osdpReader.scbk) return {};
  std::string problem;
  const std::optional<secret::Text> text =
      ports::ReadKeyText(std::move(out.key), input,
                         "Secure channel base key of the readers (32 hex digits): ", problem);
  if (!text) return problem;
  if (!SetReadersKey(text->view(), out.simulator.osdpReader))
    return "the key must be 32 hex digits";
  return {};
}

}  // namespace kavro::sim
