// The program's trace files: the one KAVRO2K_TRACE names, and each lasting trace a COM
// number's mapping names. Each is opened when a port first needs it and kept for the
// program's life, every later port an interface of its own in it; nothing is opened, and
// nothing costs, while neither is asked for. A file that cannot be made safely (a link, one
// that others may write, a folder others may write) is not opened: the port works on
// untraced, and why is kept, for the notes of any trace that is written and for the open's
// outcome.
#ifndef KAVRO2K_PORT_TRACES_H
#define KAVRO2K_PORT_TRACES_H

#include <string>
#include <vector>

#include "PortName.h"
#include "trace/TraceFile.h"

namespace kavro::k2k {

struct PortTraces {
  std::vector<trace::TraceFile*> files;  // the program's; valid until the next TracesFor
  std::vector<std::string> problems;     // "the trace FILE is not written: ..."
};

// The traces the port `name` resolved to is written in.
PortTraces TracesFor(const PortName& name);

}  // namespace kavro::k2k

#endif  // KAVRO2K_PORT_TRACES_H
