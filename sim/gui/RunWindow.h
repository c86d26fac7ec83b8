// `kavro-sim --gui`: the simulator with its window.
#pragma once

#include "InputSource.h"
#include "Options.h"

namespace kavro::sim::gui {

// Serves the line until the window closes, `quit` or a signal on signalFd; the script's
// lines (already fed) and standard input's run as in the command-line mode. Returns the
// exit status: 0, or 1 when the line cannot be published or there is no display.
int RunWindow(const CommandLine& options, InputSource script, int signalFd, int argc, char** argv);

}  // namespace kavro::sim::gui
