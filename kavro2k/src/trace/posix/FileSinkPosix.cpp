// The trace file on POSIX: mode 0600, opened without following a link, in a folder only the
// user may change (common/portnames' trust rules, as for the mappings file).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/portnames/PathTrust.h"
#include "common/portnames/TrustedFile.h"
#include "trace/TraceSink.h"

namespace kavro::k2k::trace {
namespace {

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

// A new, empty file at `path` for the user alone; -1 with `problem` set.
int CreateFile(const std::string& path, std::string& problem) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) problem = SystemError(path + " cannot be created");
  return fd;
}

class PosixFileSink final : public TraceSink {
 public:
  PosixFileSink(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~PosixFileSink() override {
    if (fd_ >= 0) close(fd_);
  }
  PosixFileSink(const PosixFileSink&) = delete;
  PosixFileSink& operator=(const PosixFileSink&) = delete;

  std::string Write(std::span<const std::uint8_t> bytes) override {
    if (fd_ < 0) return path_ + " is closed";
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return SystemError(path_ + " cannot be written");
      done += static_cast<std::size_t>(n);
    }
    return {};
  }

  std::string StartAgain() override {
    close(fd_);
    fd_ = -1;
    if (rename(path_.c_str(), (path_ + ".1").c_str()) != 0) {
      return SystemError(path_ + " cannot be moved to " + path_ + ".1");
    }
    std::string problem;
    fd_ = CreateFile(path_, problem);
    return problem;
  }

 private:
  std::string path_;
  int fd_;
};

}  // namespace

std::unique_ptr<TraceSink> OpenFileSink(const std::string& path, std::string& problem) {
  const std::string folder = ports::FolderOf(path);
  if (const std::string folderProblem = ports::TrustProblem(folder, ports::PathKind::Folder);
      !folderProblem.empty()) {
    problem = "the trace's folder " + folder + " " + folderProblem;
    return nullptr;
  }
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = CreateFile(path, problem);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixFileSink>(path, fd);
  }
  if (fd < 0) {
    problem = errno == ELOOP ? path + " is a link" : SystemError(path + " cannot be opened");
    return nullptr;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    problem = SystemError(path + " cannot be read");
    close(fd);
    return nullptr;
  }
  if (const std::string fileProblem = ports::TrustProblem(info, ports::PathKind::File);
      !fileProblem.empty()) {
    problem = path + " " + fileProblem;
    close(fd);
    return nullptr;
  }
  // It holds card numbers: the user's alone, whatever it was made with.
  if ((info.st_mode & 077) != 0 && fchmod(fd, 0600) != 0) {
    problem = SystemError(path + " cannot be made the user's alone");
    close(fd);
    return nullptr;
  }
  auto sink = std::make_unique<PosixFileSink>(path, fd);
  if (info.st_size > 0) {
    problem = sink->StartAgain();
    if (!problem.empty()) return nullptr;
  }
  return sink;
}

}  // namespace kavro::k2k::trace
