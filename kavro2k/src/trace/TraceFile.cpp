#include "trace/TraceFile.h"

#include <chrono>
#include <utility>

namespace kavro::k2k::trace {

namespace format = kavro::trace;

std::unique_ptr<TraceFile> TraceFile::Open(const std::string& path, std::string& problem,
                                           std::uint64_t sizeCap) {
  std::unique_ptr<TraceSink> sink = OpenFileSink(path, problem);
  if (!sink) return nullptr;
  auto file = std::make_unique<TraceFile>(std::move(sink), sizeCap);
  if (file->failed()) {
    problem = file->problem();
    return nullptr;
  }
  return file;
}

TraceFile::TraceFile(std::unique_ptr<TraceSink> sink, std::uint64_t sizeCap)
    : sink_(std::move(sink)), sizeCap_(sizeCap) {
  StartSection();
}

bool TraceFile::WriteWhole(const std::vector<std::uint8_t>& block) {
  if (!problem_.empty()) return false;
  problem_ = sink_->Write(block);
  size_ += block.size();
  return problem_.empty();
}

bool TraceFile::StartSection() {
  size_ = 0;
  packetsInFile_ = 0;
  if (!WriteWhole(format::SectionHeaderBlock("kavro2k"))) return false;
  for (const auto& interface : interfaces_) {
    if (!WriteWhole(interface)) return false;
  }
  return true;
}

void TraceFile::Write(const std::vector<std::uint8_t>& block, bool packet) {
  if (!problem_.empty()) return;
  // A file that holds only its headers is not started again: a record larger than the cap
  // still goes in, alone.
  if (size_ + block.size() > sizeCap_ && packetsInFile_ > 0) {
    problem_ = sink_->StartAgain();
    if (!problem_.empty() || !StartSection()) return;
  }
  if (WriteWhole(block) && packet) ++packetsInFile_;
}

TraceFile::Interface TraceFile::OpenInterface(std::string_view name, std::string_view description) {
  const auto interface = static_cast<Interface>(interfaces_.size());
  interfaces_.push_back(format::InterfaceBlock(name, description));
  Write(interfaces_.back(), false);
  return interface;
}

void TraceFile::Frame(Interface interface, Direction direction, Protocol protocol,
                      std::span<const std::uint8_t> bytes, std::uint64_t timeUs) {
  if (interface >= interfaces_.size()) return;
  Write(format::PacketBlock(interface, timeUs, direction, format::FrameKind(protocol, false), bytes,
                            {}),
        true);
}

void TraceFile::Unframed(Interface interface, Direction direction, Protocol protocol,
                         std::span<const std::uint8_t> bytes, std::uint64_t timeUs) {
  if (interface >= interfaces_.size()) return;
  Write(format::PacketBlock(interface, timeUs, direction, format::FrameKind(protocol, true), bytes,
                            {}),
        true);
}

void TraceFile::Note(Interface interface, std::string_view comment, std::uint64_t timeUs) {
  if (interface >= interfaces_.size()) return;
  Write(
      format::PacketBlock(interface, timeUs, Direction::Unknown, format::kEventRecord, {}, comment),
      true);
}

std::uint64_t TraceTimeNow() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

}  // namespace kavro::k2k::trace
