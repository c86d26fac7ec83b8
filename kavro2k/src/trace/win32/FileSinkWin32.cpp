// The trace file on Windows: created with a DACL that grants the user alone (no inherited
// entries), never through a link (a reparse point is refused), and an existing file the
// user does not own is refused; one that is the user's is made the user's alone.
#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <vector>

#include "trace/TraceSink.h"

namespace kavro::k2k::trace {
namespace {

std::wstring Wide(const std::string& utf8) {
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

std::string SystemError(const std::string& what) {
  return what + " (Windows error " + std::to_string(GetLastError()) + ")";
}

// The user's SID in the process's token; empty when it cannot be had.
std::vector<unsigned char> UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  std::vector<unsigned char> sid;
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* begin = static_cast<const unsigned char*>(user);
    sid.assign(begin, begin + GetLengthSid(user));
  }
  CloseHandle(token);
  return sid;
}

// A security descriptor whose DACL grants the user full access and nobody else anything.
class UserOnly {
 public:
  UserOnly() {
    std::vector<unsigned char> sid = UserSid();
    LPWSTR text = nullptr;
    if (sid.empty() || !ConvertSidToStringSidW(sid.data(), &text)) return;
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(text) + L")";
    LocalFree(text);
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                         &descriptor_, nullptr);
  }
  ~UserOnly() {
    if (descriptor_) LocalFree(descriptor_);
  }
  UserOnly(const UserOnly&) = delete;
  UserOnly& operator=(const UserOnly&) = delete;

  PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

HANDLE CreateForUser(const std::wstring& path, std::string& problem, const std::string& name) {
  UserOnly security;
  if (!security.descriptor()) {
    problem = SystemError(name + " cannot be given a DACL for the user alone");
    return INVALID_HANDLE_VALUE;
  }
  SECURITY_ATTRIBUTES attributes{sizeof attributes, security.descriptor(), FALSE};
  HANDLE file =
      CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, &attributes,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) problem = SystemError(name + " cannot be created");
  return file;
}

class Win32FileSink final : public TraceSink {
 public:
  Win32FileSink(std::string path, HANDLE file) : path_(std::move(path)), file_(file) {}
  ~Win32FileSink() override {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  }
  Win32FileSink(const Win32FileSink&) = delete;
  Win32FileSink& operator=(const Win32FileSink&) = delete;

  std::string Write(std::span<const std::uint8_t> bytes) override {
    if (file_ == INVALID_HANDLE_VALUE) return path_ + " is closed";
    std::size_t done = 0;
    while (done < bytes.size()) {
      DWORD written = 0;
      if (!WriteFile(file_, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written,
                     nullptr) ||
          written == 0) {
        return SystemError(path_ + " cannot be written");
      }
      done += written;
    }
    return {};
  }

  std::string StartAgain() override {
    CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    if (!MoveFileExW(Wide(path_).c_str(), Wide(path_ + ".1").c_str(), MOVEFILE_REPLACE_EXISTING)) {
      return SystemError(path_ + " cannot be moved to " + path_ + ".1");
    }
    std::string problem;
    file_ = CreateForUser(Wide(path_), problem, path_);
    return problem;
  }

 private:
  std::string path_;
  HANDLE file_;
};

// Why the open file is not the user's to trace into, or "".
std::string ExistingProblem(HANDLE file, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file, &info)) return SystemError(path + " cannot be read");
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return path + " is a link";
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return path + " is a folder";
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS) {
    return SystemError(path + "'s owner cannot be read");
  }
  std::vector<unsigned char> user = UserSid();
  const bool mine = !user.empty() && EqualSid(owner, user.data());
  LocalFree(descriptor);
  if (!mine) return path + " belongs to someone else";
  return {};
}

}  // namespace

std::unique_ptr<TraceSink> OpenFileSink(const std::string& path, std::string& problem) {
  const std::wstring wide = Wide(path);
  HANDLE file = CreateFileW(wide.c_str(), FILE_APPEND_DATA | READ_CONTROL | SYNCHRONIZE,
                            FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      problem = SystemError(path + " cannot be opened");
      return nullptr;
    }
    file = CreateForUser(wide, problem, path);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32FileSink>(path, file);
  }
  problem = ExistingProblem(file, path);
  LARGE_INTEGER size{};
  if (problem.empty() && !GetFileSizeEx(file, &size))
    problem = SystemError(path + " cannot be read");
  if (!problem.empty()) {
    CloseHandle(file);
    return nullptr;
  }
  if (size.QuadPart == 0) {
    // Made again, so that it has the DACL for the user alone.
    CloseHandle(file);
    if (!DeleteFileW(wide.c_str())) {
      problem = SystemError(path + " cannot be replaced");
      return nullptr;
    }
    file = CreateForUser(wide, problem, path);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    return std::make_unique<Win32FileSink>(path, file);
  }
  // What was there moves to FILE.1; the new file gets the DACL for the user alone.
  auto sink = std::make_unique<Win32FileSink>(path, file);
  problem = sink->StartAgain();
  if (!problem.empty()) return nullptr;
  return sink;
}

}  // namespace kavro::k2k::trace
