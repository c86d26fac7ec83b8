/*
 * Runs each read or write over the whole file's bytes in memory. A write edits the old text, then
 * replaces the file whole, so concurrent writers can lose each other's changes.
 */
#include "console/settings/IniFile.h"

#include <cerrno>

#include "console/settings/ProfileText.h"
#include "console/settings/SafeFile.h"

namespace settings {
namespace {

// No separator is added: "/a/" and "b" give "/a/b.ini", but "/a" gives "/ab.ini".
std::string FileName(const std::string& dir, const std::string& base) {
  return dir + base + ".ini";
}

}  // namespace

std::string Le_Ini(const std::string& dir, const std::string& base, const std::string& section,
                   const std::string& key) {
  int error = 0;
  const auto bytes = ReadFileBytes(FileName(dir, base), error);
  return profile::GetString(bytes ? *bytes : std::string(), section, key, "ERROR",
                            profile::kValueBufferSize);
}

void Grava_Ini(const std::string& dir, const std::string& base, const std::string& section,
               const std::string& key, const std::string& value) {
  const std::string fileName = FileName(dir, base);
  int error = 0;
  const auto bytes = ReadFileBytes(fileName, error);
  // Only a missing file may count as empty text here; after EACCES, say, the replacement would
  // drop every other key.
  if (!bytes && error != ENOENT) throw IniWriteError(fileName);
  ReplaceFileContents(fileName,
                      profile::SetString(bytes ? *bytes : std::string(), section, key, value));
}

}  // namespace settings
