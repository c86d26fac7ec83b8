// A child program spoken to a line at a time over its standard input and output: the
// kavro2k client, run natively or under Wine. Its standard error goes to ours.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

class LineClient {
 public:
  explicit LineClient(std::vector<std::string> command);
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // The next line it prints; empty once `limit` has passed or it has ended.
  std::string ReadLine(std::chrono::milliseconds limit);
  // Sends `line` and returns the line it answers with (empty as above).
  std::string Call(const std::string& line,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
  // Everything it has printed so far, for a failure's message.
  const std::string& Transcript() const { return transcript_; }
  // Asks it to quit and waits for it (a few seconds, then SIGKILL); its exit status.
  int Stop();

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string pending_;
  std::string transcript_;
};
