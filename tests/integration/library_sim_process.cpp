#include "library_sim_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

extern char** environ;

SimProcess::SimProcess(int port, std::vector<std::string> args)
    : SimProcess(port, std::move(args), FirstInput{}) {}

SimProcess::SimProcess(int port, std::vector<std::string> args, const std::string& folder)
    : port_(port), folder_(folder), ownsFolder_(false) {
  Start(std::move(args));
}

SimProcess::SimProcess(int port, std::vector<std::string> args, const FirstInput& firstInput)
    : port_(port) {
  char name[] = "/tmp/kavro-sim-test-XXXXXX";
  if (mkdtemp(name) == nullptr) return;
  folder_ = std::string(name) + "/ports";
  Start(std::move(args), firstInput.text);
}

void SimProcess::Start(std::vector<std::string> args, const std::string& firstInput) {
  setenv("KAVRO2K_PORTS", folder_.c_str(), 1);
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);

  args.insert(args.begin(), {KAVRO_SIM_PATH, "--port", std::to_string(port_)});
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const int error = posix_spawn(&pid_, KAVRO_SIM_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  if (error != 0) {
    pid_ = -1;
    close(out[0]);
    return;
  }
  reader_ = std::thread([this, fd = out[0]] { ReadOutput(fd); });
  if (!firstInput.empty()) Send(firstInput);
  started_ = WaitForLines("serving COM" + std::to_string(port_), 1);
}

SimProcess::~SimProcess() {
  Stop();
  if (ownsFolder_ && !folder_.empty()) {
    std::filesystem::remove_all(std::filesystem::path(folder_).parent_path());
  }
}

void SimProcess::ReadOutput(int fd) {
  std::string partial;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        lines_.push_back(std::move(partial));
        partial.clear();
      } else {
        partial += buffer[i];
      }
    }
    changed_.notify_all();
  }
  close(fd);
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

void SimProcess::Send(const std::string& line) {
  const std::string text = line + "\n";
  std::size_t done = 0;
  while (input_ >= 0 && done < text.size()) {
    const ssize_t n = write(input_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

std::size_t SimProcess::Count(const std::string& prefix) {
  std::lock_guard lock(mutex_);
  std::size_t count = 0;
  for (const auto& line : lines_) count += line.starts_with(prefix);
  return count;
}

bool SimProcess::WaitForLines(const std::string& prefix, std::size_t count,
                              std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::size_t seen = 0, checked = 0;
  return changed_.wait_for(lock, limit, [&] {
    for (; checked < lines_.size(); ++checked) seen += lines_[checked].starts_with(prefix);
    return seen >= count || ended_;
  }) && seen >= count;
}

std::vector<std::string> SimProcess::Lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

int SimProcess::Stop() {
  if (input_ >= 0) {
    close(input_);
    input_ = -1;
  }
  int status = -1;
  if (pid_ > 0) {
    // It ends at the end of its input, closing its output; one that hangs is ended all the same.
    bool ended = false;
    {
      std::unique_lock lock(mutex_);
      ended = changed_.wait_for(lock, std::chrono::seconds(5), [this] { return ended_; });
    }
    if (!ended) kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  return status;
}

int SimProcess::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
  return Stop();
}
