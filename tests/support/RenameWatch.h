// What a crash-safe write's target holds at the moment the new file is renamed over it, seen
// through the rename seam of common/files: the old file, whole, is what a crash just before the
// rename would leave.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavro::test {

struct RenameSight {
  std::string target;
  std::optional<std::string> content;  // nullopt when no file stood there
};

// While it lives, every kavro::files::RenameOver first records what its target holds; the
// renames still happen. One at a time.
class RenameWatch {
 public:
  RenameWatch();
  ~RenameWatch();
  RenameWatch(const RenameWatch&) = delete;
  RenameWatch& operator=(const RenameWatch&) = delete;

  const std::vector<RenameSight>& Seen() const { return seen_; }

 private:
  static int Rename(const char* from, const char* to);

  std::vector<RenameSight> seen_;
  int (*previous_)(const char*, const char*);
};

}  // namespace kavro::test
