/*
 * Holds an open port or the mark that its device has gone: Open and Reopen fill the port, Gone
 * trades it for the mark, Close clears both. Description and options outlast a loss, so Reopen can
 * ask for the same port.
 */
#include "ReopeningPort.h"

namespace kavro::k2k {

OpenResult ReopeningPort::Open(const PortDescription& port, const PortOptions& options,
                               Clock::time_point deadline) {
  // Clears the old description and mark too, so a failed open leaves Reopen nothing to retry.
  Close();
  OpenOutcome opened = ports_.Open(port, options, deadline);
  reason_ = std::move(opened.reason);
  if (opened.result != OpenResult::Ok) {
    observer_.Changed(LineChange::OpenFailed, reason_, clock_.Now());
    return opened.result;
  }
  Take(std::move(opened.port));
  description_ = port;
  options_ = options;
  observer_.Changed(LineChange::Opened, {}, clock_.Now());
  return OpenResult::Ok;
}

void ReopeningPort::Close() {
  // Taken first, because opened() reads the port and mark cleared below.
  const bool wasOpen = opened();
  port_.reset();
  gone_ = false;
  description_ = PortDescription{};
  options_ = PortOptions{};
  replyAllowance_ = {};
  if (wasOpen) observer_.Changed(LineChange::Closed, {}, clock_.Now());
}

void ReopeningPort::Gone() {
  // A repeated call finds no port, so one loss is reported once.
  if (port_) {
    observer_.Changed(LineChange::Lost, "the device went away or the connection dropped",
                      clock_.Now());
  }
  port_.reset();
  gone_ = true;
}

bool ReopeningPort::Reopen(Clock::time_point deadline) {
  if (port_) return true;
  if (!gone_) return false;
  OpenOutcome opened = ports_.Open(description_, options_, deadline);
  reason_ = std::move(opened.reason);
  if (opened.result != OpenResult::Ok) {
    // gone_ stays set, so a later call tries again.
    observer_.Changed(LineChange::ReopenFailed, reason_, clock_.Now());
    return false;
  }
  Take(std::move(opened.port));
  gone_ = false;
  observer_.Changed(LineChange::Reopened, {}, clock_.Now());
  return true;
}

void ReopeningPort::Take(std::unique_ptr<SerialPort> port) {
  port_ = std::move(port);
  replyAllowance_ = port_->replyAllowance();
}

}  // namespace kavro::k2k
