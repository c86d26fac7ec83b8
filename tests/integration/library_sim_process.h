// A kavro-sim child process that a test owns: started with its own port folder, watched
// through its output lines (standard output and error), fed input lines, and ended by the
// test.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class SimProcess {
 public:
  // Starts kavro-sim with `args` (plus --port), KAVRO2K_PORTS pointing at a fresh temporary
  // folder (also set in this process, for the library), and waits for its start line.
  SimProcess(int port, std::vector<std::string> args);
  // Starts kavro-sim in an existing port folder (another simulator's `folder()`, say, to
  // take its place on the same port); that folder is left in place at the end.
  SimProcess(int port, std::vector<std::string> args, const std::string& folder);
  // Starts it with `firstInput` already on its standard input (a key for --scbk -).
  struct FirstInput {
    std::string text;
  };
  SimProcess(int port, std::vector<std::string> args, const FirstInput& firstInput);
  ~SimProcess();

  bool started() const { return started_; }
  const std::string& folder() const { return folder_; }
  std::string link() const { return folder_ + "/COM" + std::to_string(port_); }

  void Send(const std::string& line);
  // Waits until `count` output lines start with `prefix`; false after `limit`.
  bool WaitForLines(const std::string& prefix, std::size_t count,
                    std::chrono::milliseconds limit = std::chrono::seconds(10));
  std::size_t Count(const std::string& prefix);
  std::vector<std::string> Lines();
  // Closes its standard input (which ends it) and waits for it; its exit status as
  // waitpid gives it.
  int Stop();
  // Ends it with SIGKILL, as a crash would: its link is left behind. Its exit status.
  int Kill();
  pid_t pid() const { return pid_; }

 private:
  void Start(std::vector<std::string> args, const std::string& firstInput = "");
  void ReadOutput(int fd);

  int port_;
  std::string folder_;
  bool ownsFolder_ = true;
  pid_t pid_ = -1;
  int input_ = -1;
  bool started_ = false;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  bool ended_ = false;
};
