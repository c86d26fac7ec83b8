// The temporary file a crash-safe write fills before renaming it over the real file, named
// ".NAME.tmp-PID-N" beside it. Its writer holds an flock on it from creation until after
// the rename, so one that no one holds was left by a writer that died (a kill, a power cut)
// and may go. A process id alone cannot say so: it may be reused, and the folder may be
// shared by several users' and machines' programs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kavro::files {

struct LockedTemporary {
  int fd;  // open for writing, holding the lock until it is closed
  std::string path;
};

// Creates and locks a new temporary file for `name` in `folder` with `mode` (less the
// umask); nullopt with errno set when it cannot.
std::optional<LockedTemporary> CreateLockedTemporary(const std::string& folder,
                                                     const std::string& name, mode_t mode);

// Renames the temporary over `target` (rename(2)): `target` names the old file, whole, until
// the moment it names the new one. false with errno set when it cannot.
bool RenameOver(const LockedTemporary& temporary, const std::string& target);

// Removes the temporary files of `name` in `folder`, of exactly that pattern, that no writer
// holds: those this process can lock itself. Files it cannot open or lock stay.
void RemoveAbandonedTemporaries(const std::string& folder, const std::string& name);

}  // namespace kavro::files
