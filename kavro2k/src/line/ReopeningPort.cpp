#include "ReopeningPort.h"

namespace kavro::k2k {

OpenResult ReopeningPort::Open(int number, const PortOptions& options) {
  Close();
  OpenOutcome opened = ports_.Open(number, options);
  if (opened.result != OpenResult::Ok) return opened.result;
  port_ = std::move(opened.port);
  number_ = number;
  options_ = options;
  return OpenResult::Ok;
}

void ReopeningPort::Close() {
  port_.reset();
  gone_ = false;
  number_ = 0;
  options_ = PortOptions{};
}

void ReopeningPort::Gone() {
  port_.reset();
  gone_ = true;
}

bool ReopeningPort::Reopen() {
  if (port_) return true;
  if (!gone_) return false;
  OpenOutcome opened = ports_.Open(number_, options_);
  if (opened.result != OpenResult::Ok) return false;
  port_ = std::move(opened.port);
  gone_ = false;
  return true;
}

}  // namespace kavro::k2k
