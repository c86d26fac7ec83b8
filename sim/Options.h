// kavro-sim's command line.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Simulator.h"
#include "common/portnames/KeyInput.h"

namespace kavro::sim {

// The console's window in the screen's pixels: its inside, and the widths of
// the frame the window manager put around it where they are known (the order
// of _NET_FRAME_EXTENTS).
struct BesideWindow {
  std::array<int, 4> inside{};              // x, y, width, height
  std::optional<std::array<int, 4>> frame;  // left, right, top, bottom
  bool operator==(const BesideWindow&) const = default;
};

struct CommandLine {
  SimulatorOptions simulator;
  std::string script;  // --script FILE
  bool stay = false;   // carry on after the end of standard input
  bool gui = false;    // --gui: show the terminals in a window
  // --beside X,Y,W,H[,LEFT,RIGHT,TOP,BOTTOM]: the console's window, which the
  // simulator's window is placed beside.
  std::optional<BesideWindow> beside;
  // --scbk HEX, --scbk - or --scbk-file FILE: where the readers' key comes from; TakeKey
  // puts the key itself in simulator.osdpReader.scbk.
  ports::KeyOption key;
  bool help = false;
  bool version = false;  // --version
};

inline constexpr const char* kUsage =
    "usage: kavro-sim [--port N | --device PATH] [--speed BPS] [--terminals 1,2]\n"
    "                 [--script FILE] [--stay] [--gui]\n"
    "                 [--beside X,Y,W,H[,LEFT,RIGHT,TOP,BOTTOM]]\n"
    "                 [--pace | --pace-requests]\n"
    "                 [--silent T]... [--corrupt RATE] [--cut RATE] [--drop RATE] [--seed N]\n"
    "                 [--replace] [--show-polls]\n"
    "                 [--osdp [--scbk - | --scbk-file FILE | --install] [--bad-mac RATE]]\n"
    "       kavro-sim -h | --help | --version\n"
    "--device PATH serves an existing serial device (raw, at --speed, default 9600) in place\n"
    "of a pseudo-terminal of its own, and publishes no COMn link: the library opens the\n"
    "device's other end. Without --device, --speed BPS is the speed the terminals keep:\n"
    "they answer only while the library has set the line to it.\n"
    "--scbk - reads the readers' secure channel key (32 hex digits) as the first line of\n"
    "standard input (typed unseen on a terminal), --scbk-file FILE from a file only you\n"
    "may read; --scbk HEX still works but shows the key to every user in the process list.\n";

// Fills `out` from the arguments; "" or what was wrong. A key given as --scbk HEX is
// overwritten in `args`.
std::string ParseCommandLine(ports::Arguments args, CommandLine& out);

// Reads the key that `out.key` names (from `input` for --scbk -) into the readers'
// options; "" or what was wrong, never with the key in it.
std::string TakeKey(CommandLine& out, int input);

}  // namespace kavro::sim
