// Where a trace's bytes go: the file, behind a seam so that the writer has no operating
// system in it and tests hold the bytes in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace kavro::k2k::trace {

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // Appends `bytes` whole (one write where the system allows it); "" or why not.
  virtual std::string Write(std::span<const std::uint8_t> bytes) = 0;
  // Moves the file to FILE.1 (replacing an older one there) and starts FILE anew, empty;
  // "" or why not.
  virtual std::string StartAgain() = 0;
};

// The trace file at `path`, created for the user alone (mode 0600 on POSIX; on Windows
// with a DACL that grants only the user), never through a link, refused when it or its
// folder is someone else's or others may write it. A file already there that holds
// anything becomes FILE.1, so that every file starts with its section header. Null with
// `problem` set when refused.
std::unique_ptr<TraceSink> OpenFileSink(const std::string& path, std::string& problem);

}  // namespace kavro::k2k::trace
