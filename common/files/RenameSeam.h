// The rename by which RenameOver puts a crash-safe write in place, replaceable so that a test
// can look at the target as the rename finds it. Nothing but tests replaces it.
#pragma once

namespace kavro::files {

using RenameFunction = int (*)(const char* from, const char* to);

// RenameOver calls `rename` from now on in place of rename(2); returns the one it called.
RenameFunction ReplaceRename(RenameFunction rename);

}  // namespace kavro::files
