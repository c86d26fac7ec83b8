#include "PortTraces.h"

#include <cstdlib>
#include <map>
#include <memory>

namespace kavro::k2k {
namespace {

// By path; under the call lock, as every use of a trace is.
std::map<std::string, std::unique_ptr<trace::TraceFile>>& OpenFiles() {
  static std::map<std::string, std::unique_ptr<trace::TraceFile>> files;
  return files;
}

void Take(const std::string& path, PortTraces& traces) {
  auto& files = OpenFiles();
  auto found = files.find(path);
  // One whose write failed has stopped; it is tried again from the start.
  if (found != files.end() && found->second->failed()) {
    files.erase(found);
    found = files.end();
  }
  if (found == files.end()) {
    std::string problem;
    std::unique_ptr<trace::TraceFile> file = trace::TraceFile::Open(path, problem);
    if (!file) {
      traces.problems.push_back("the trace " + path + " is not written: " + problem);
      return;
    }
    found = files.emplace(path, std::move(file)).first;
  }
  for (const trace::TraceFile* taken : traces.files) {
    if (taken == found->second.get()) return;
  }
  traces.files.push_back(found->second.get());
}

}  // namespace

PortTraces TracesFor(const PortName& name) {
  PortTraces traces;
  if (const char* path = std::getenv("KAVRO2K_TRACE"); path != nullptr && *path != '\0') {
    Take(path, traces);
  }
  if (!name.traceFile.empty()) Take(name.traceFile, traces);
  return traces;
}

}  // namespace kavro::k2k
