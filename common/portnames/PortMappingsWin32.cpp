// Where the mappings file lives on Windows (%APPDATA%\kavro2k\ports, as the DLL reads it),
// and how it and the files beside it are written: created for the user alone (a protected
// access list: the user, SYSTEM and the Administrators), replaced whole.
#include <windows.h>

#include <sddl.h>

#include <string>

#include "common/portnames/PathTrustWin32.h"
#include "common/portnames/PortMappings.h"
#include "common/portnames/TrustedFile.h"
#include "common/win32/WideText.h"

namespace kavro::ports {
namespace {

// A security descriptor for `user` alone, as SECURITY_ATTRIBUTES hold it.
class PrivateDescriptor {
 public:
  PrivateDescriptor(PSID user, PathKind kind) {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(PrivateSddl(user, kind).c_str(),
                                                         SDDL_REVISION_1, &descriptor_, nullptr);
    attributes_.lpSecurityDescriptor = descriptor_;
  }
  ~PrivateDescriptor() { LocalFree(descriptor_); }
  PrivateDescriptor(const PrivateDescriptor&) = delete;
  PrivateDescriptor& operator=(const PrivateDescriptor&) = delete;
  bool made() const { return descriptor_ != nullptr; }
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

std::string LastError() {
  return win32::SystemMessage(GetLastError());
}

// The folder made for the user alone when it is missing; else it must be trusted.
bool MakeFolder(const std::string& folder, PSID user, std::string& error) {
  PrivateDescriptor descriptor(user, PathKind::Folder);
  if (!descriptor.made()) {
    error = "cannot make a private access list: " + LastError();
    return false;
  }
  if (!CreateDirectoryW(win32::Wide(folder).c_str(), descriptor.attributes()) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    error = "cannot create " + folder + ": " + LastError();
    return false;
  }
  if (const std::string problem = TrustProblem(folder, PathKind::Folder); !problem.empty()) {
    error = folder + " " + problem;
    return false;
  }
  return true;
}

// Temporary files of writers that died on the way; a live writer's stays (it is open and
// may not be deleted).
void RemoveAbandonedTemporaries(const std::string& pattern) {
  WIN32_FIND_DATAW found{};
  const std::string folder = FolderOf(pattern);
  const HANDLE search = FindFirstFileW(win32::Wide(pattern).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    DeleteFileW(win32::Wide(folder + "\\" + win32::Utf8(found.cFileName)).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

std::string MappingsPath() {
  wchar_t appData[MAX_PATH];
  const DWORD length = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return win32::Utf8(std::wstring(appData, length)) + "\\kavro2k\\ports";
}

bool SavePrivateFile(const std::string& path, std::string_view bytes, std::string& error) {
  AccountSid user = CurrentUserSid();
  if (user.empty()) {
    error = "cannot tell which user this is: " + LastError();
    return false;
  }
  const std::string folder = FolderOf(path);
  if (!MakeFolder(folder, user.data(), error)) return false;
  const std::string temporaries = path + ".new-";
  RemoveAbandonedTemporaries(temporaries + "*");
  const std::string temporary =
      temporaries + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount64());
  PrivateDescriptor descriptor(user.data(), PathKind::SecretFile);
  // Nobody else may open it while it is written: a writer that dies leaves it for the next
  // one to remove.
  const HANDLE file =
      descriptor.made()
          ? CreateFileW(win32::Wide(temporary).c_str(), GENERIC_WRITE | DELETE, 0,
                        descriptor.attributes(), CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr)
          : INVALID_HANDLE_VALUE;
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot write in " + folder + ": " + LastError();
    return false;
  }
  const bool written = WriteAll(file, bytes) && FlushFileBuffers(file);
  std::string problem = written ? std::string() : LastError();
  CloseHandle(file);
  if (written && !MoveFileExW(win32::Wide(temporary).c_str(), win32::Wide(path).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    problem = LastError();
  }
  if (!problem.empty()) {
    DeleteFileW(win32::Wide(temporary).c_str());
    error = "cannot write " + path + ": " + problem;
    return false;
  }
  return true;
}

}  // namespace kavro::ports
