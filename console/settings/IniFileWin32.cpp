// The settings file on Windows: the platform's own profile functions, which
// define the semantics that the portable implementation (IniFile.cpp) copies.
#include <windows.h>

#include <string>

#include "console/settings/IniFile.h"
#include "console/settings/ProfileText.h"

namespace settings {
namespace {

// A bare or relative name would be looked for in the Windows folder: the
// file's full name is made from the working folder.
std::string FileName(const std::string& dir, const std::string& base) {
  const std::string name = dir + base + ".ini";
  const DWORD size = GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
  if (size == 0) return name;
  std::string full(size, '\0');
  const DWORD length = GetFullPathNameA(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return name;
  full.resize(length);
  return full;
}

}  // namespace

std::string Le_Ini(const std::string& dir, const std::string& base, const std::string& section,
                   const std::string& key) {
  const std::string fileName = FileName(dir, base);
  // The platform keeps the last profile file it read in memory; the flush
  // call drops it, so the value is read from the file as it is now.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName.c_str());
  std::string value(profile::kValueBufferSize, '\0');
  const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), "ERROR", value.data(),
                                                static_cast<DWORD>(value.size()), fileName.c_str());
  value.resize(length);
  return value;
}

void Grava_Ini(const std::string& dir, const std::string& base, const std::string& section,
               const std::string& key, const std::string& value) {
  const std::string fileName = FileName(dir, base);
  if (!WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), fileName.c_str())) {
    throw IniWriteError(fileName);
  }
  // The flush call: the value is on disk when this returns.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, fileName.c_str());
}

}  // namespace settings
