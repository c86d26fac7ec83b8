/*
 * Opens the file once and works on that handle: OpenFileProblem checks its attributes, size and
 * access list, then TakeCheckedFile checks the folder and has ReadAll fetch the bytes. The handle
 * stays open until all of that is done. An absent file or folder gives Missing, other failures
 * Refused.
 */
#include <windows.h>

#include <aclapi.h>

#include "common/portnames/PathTrustWin32.h"
#include "common/portnames/TrustedFile.h"
#include "common/portnames/TrustedFileSteps.h"
#include "common/win32/WideText.h"

namespace kavro::ports {
namespace {

// Why what `file` holds may not be taken, or ""; `othersMayRead` set from its access list.
std::string OpenFileProblem(HANDLE file, PathKind kind, std::size_t maxSize, bool& othersMayRead) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(file, &information)) {
    return "cannot be read: " + win32::SystemMessage(GetLastError());
  }
  // The open does not follow a reparse point, so the attributes are the link's own and show it
  // here.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a link";
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return "is not a regular file";
  }
  // The high half counts units of 4 GiB; without this test a huge file with a small low half would
  // pass.
  if (information.nFileSizeHigh != 0 || information.nFileSizeLow > maxSize) return "is too large";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error =
      GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                      nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    return "has permissions that cannot be read: " + win32::SystemMessage(error);
  }
  AccountSid user = CurrentUserSid();
  // Stands when no account is found, so a file whose access list cannot be compared with a user is
  // refused.
  std::string problem = "cannot be checked: no user account";
  if (!user.empty()) {
    problem = TrustProblem(descriptor, user.data(), kind);
    othersMayRead = OthersMayRead(descriptor, user.data());
  }
  // GetSecurityInfo allocates the descriptor, and both checks above still need it.
  LocalFree(descriptor);
  return problem;
}

// Reads what `file` holds, up to `maxSize` bytes; "" or why it could not.
std::string ReadAll(HANDLE file, std::size_t maxSize, secret::Text& bytes) {
  bytes.Resize(maxSize);
  std::size_t size = 0;
  while (size < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file, bytes.data() + size, static_cast<DWORD>(bytes.size() - size), &read,
                  nullptr)) {
      return "cannot be read: " + win32::SystemMessage(GetLastError());
    }
    // A successful read of 0 bytes is the end of the file; the buffer is then cut to what arrived.
    if (read == 0) break;
    size += read;
  }
  bytes.Resize(size);
  return {};
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator == std::string::npos) {
    // "C:ports" is relative to the current folder of drive C, so its folder is "C:"; a bare
    // "ports" gives ".".
    return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string(".");
  }
  // C:\ports is in C:\, \\server\share\ports in \\server\share.
  if (separator == 0 || (separator == 2 && path[1] == ':')) return path.substr(0, separator + 1);
  return path.substr(0, separator);
}

TrustedFile ReadTrustedFile(const std::string& path, PathKind kind, std::size_t maxSize) {
  if (path.empty()) return {};
  // Not following a link; others may read along, and rename a new file over it (as
  // kavro2k-ports does), but not write it while it is read.
  const HANDLE handle = CreateFileW(win32::Wide(path).c_str(), GENERIC_READ | READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A missing folder counts as a missing file, not as a refusal.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return RefusedFile(path, "cannot be read: " + win32::SystemMessage(error));
  }
  bool othersMayRead = false;
  const std::string problem = OpenFileProblem(handle, kind, maxSize, othersMayRead);
  TrustedFile file = TakeCheckedFile(
      path, problem, [&](secret::Text& bytes) { return ReadAll(handle, maxSize, bytes); });
  CloseHandle(handle);
  file.othersMayRead = othersMayRead;
  return file;
}

}  // namespace kavro::ports
