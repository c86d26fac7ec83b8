/*
 * Turns what a platform's checks found into a TrustedFile. A problem of the file itself is
 * reported before one of its folder, and `read` runs when neither has one.
 */
#include "common/portnames/TrustedFileSteps.h"

namespace kavro::ports {

TrustedFile RefusedFile(const std::string& what, const std::string& problem) {
  TrustedFile refused;
  refused.state = TrustedFile::State::Refused;
  refused.problem = what + " " + problem;
  return refused;
}

TrustedFile TakeCheckedFile(const std::string& path, const std::string& problem,
                            const std::function<std::string(secret::Text&)>& read) {
  if (!problem.empty()) return RefusedFile(path, problem);
  const std::string folder = FolderOf(path);
  if (const std::string folderProblem = TrustProblem(folder, PathKind::Folder);
      !folderProblem.empty()) {
    return RefusedFile("its folder " + folder, folderProblem);
  }
  TrustedFile file;
  // What was read before a failure is wiped with `file`.
  if (const std::string readProblem = read(file.bytes); !readProblem.empty()) {
    return RefusedFile(path, readProblem);
  }
  // Set after the read succeeded: a default TrustedFile says Missing, and a failed read returns
  // Refused above.
  file.state = TrustedFile::State::Read;
  return file;
}

}  // namespace kavro::ports
