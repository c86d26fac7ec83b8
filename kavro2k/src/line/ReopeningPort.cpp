#include "ReopeningPort.h"

namespace kavro::k2k {

OpenResult ReopeningPort::Open(const PortDescription& port, const PortOptions& options) {
  Close();
  OpenOutcome opened = ports_.Open(port, options);
  if (opened.result != OpenResult::Ok) return opened.result;
  port_ = std::move(opened.port);
  description_ = port;
  options_ = options;
  return OpenResult::Ok;
}

void ReopeningPort::Close() {
  port_.reset();
  gone_ = false;
  description_ = PortDescription{};
  options_ = PortOptions{};
}

void ReopeningPort::Gone() {
  port_.reset();
  gone_ = true;
}

bool ReopeningPort::Reopen() {
  if (port_) return true;
  if (!gone_) return false;
  OpenOutcome opened = ports_.Open(description_, options_);
  if (opened.result != OpenResult::Ok) return false;
  port_ = std::move(opened.port);
  gone_ = false;
  return true;
}

}  // namespace kavro::k2k
