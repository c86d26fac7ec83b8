// Whole-file reads and crash-safe replacement of the settings file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace settings {

// The file's bytes, or nullopt with `error` set to the errno of the failure
// (ENOENT when it does not exist).
std::optional<std::string> ReadFileBytes(const std::string& path, int& error);

// Replaces the file's contents with `bytes` so that a crash, a kill or a full
// disk leaves either the old file or the new one: the bytes go to a
// temporary file in the same folder, are flushed to disk, and the temporary
// file is renamed over the old one. The file keeps its permissions (and its
// owner, where we may set it); a symbolic link stays a link and its target is
// replaced. Throws IniWriteError naming `path` when the write is refused: a
// file or folder without write permission (even for root), a folder that
// does not exist, a full disk.
void ReplaceFileContents(const std::string& path, std::string_view bytes);

}  // namespace settings
