// profile-cases-win.exe: replays a profile-cases script through the
// platform's own profile functions (GetPrivateProfileStringA and friends)
// and prints the results in the same format as profile-cases, so that the
// two outputs can be compared line by line. Built with mingw-w64, run under
// Wine (or on Windows).
//
// Every operation ends with the documented flush call, so the next one reads
// the file from disk as the console's open-read-close does; without it Wine
// may answer from its cache of files older than two seconds.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "../ProfileScript.h"

namespace {

using profile_script::Field;
using profile_script::Needed;
using profile_script::Optional;
using profile_script::Show;

// Each section read gets this many bytes, more than any case needs.
constexpr DWORD kSectionBufferSize = 65536;

const char* Pointer(const Field& field) {
  return field ? field->c_str() : nullptr;
}

std::string Path(const std::string& file) {
  return ".\\" + file;  // a bare name would mean the Windows folder
}

bool Exists(const std::string& file) {
  return GetFileAttributesA(Path(file).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Flush(const std::string& file) {
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, Path(file).c_str());
}

std::string FileBytes(const std::string& file) {
  std::string bytes;
  HANDLE handle = CreateFileA(Path(file).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return bytes;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(handle, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
  CloseHandle(handle);
  return bytes;
}

bool WriteBytes(const std::string& file, const std::string& bytes) {
  HANDLE handle = CreateFileA(Path(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok =
      WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(handle);
  return ok && written == bytes.size();
}

std::string Read(const std::string& file, const Field& section, const Field& key,
                 const Field& fallback, DWORD size, bool wholeBuffer) {
  std::vector<char> buffer(size + 1, '\xcc');
  const DWORD count = GetPrivateProfileStringA(Pointer(section), Pointer(key), Pointer(fallback),
                                               buffer.data(), size, Path(file).c_str());
  const std::string shown =
      wholeBuffer ? std::string(buffer.data(), size) : std::string(buffer.data(), count);
  std::string out = profile_script::ReadResult(count, Show(shown));
  if (!Exists(file)) out += " err=2";
  return out;
}

std::string Run(const std::vector<Field>& fields) {
  const std::string op = Needed(fields, 0);
  if (op == "F") {
    const std::string bytes = Optional(fields, 2).value_or("");
    if (!WriteBytes(Needed(fields, 1), bytes)) return "= failed";
    return "= " + std::to_string(bytes.size()) + " bytes";
  }
  if (op == "X") return DeleteFileA(Path(Needed(fields, 1)).c_str()) ? "= 1" : "= 0";
  if (op == "R") {
    return Read(Needed(fields, 1), Optional(fields, 2), Optional(fields, 3), "ERROR", 2048, false);
  }
  if (op == "RX" || op == "RB") {
    return Read(Needed(fields, 2), Optional(fields, 3), Optional(fields, 4), Optional(fields, 5),
                std::stoul(Needed(fields, 1)), op == "RB");
  }
  if (op == "W") {
    const Field section = Optional(fields, 2), key = Optional(fields, 3);
    const Field value = Optional(fields, 4);
    // The console only ever sets values; deleting is not compared.
    if (!section || !key || !value) return "= 0 unsupported";
    return WritePrivateProfileStringA(section->c_str(), key->c_str(), value->c_str(),
                                      Path(Needed(fields, 1)).c_str())
               ? "= 1"
               : "= 0";
  }
  if (op == "S") {
    std::vector<char> buffer(kSectionBufferSize, '\xcc');
    const DWORD count =
        GetPrivateProfileSectionA(Needed(fields, 2).c_str(), buffer.data(), kSectionBufferSize,
                                  Path(Needed(fields, 1)).c_str());
    return profile_script::ReadResult(count, Show(std::string(buffer.data(), count)));
  }
  if (op == "D") {
    const std::string file = Needed(fields, 1);
    return Exists(file) ? profile_script::DumpResult(FileBytes(file)) : "= missing";
  }
  if (op == "ACP") return "= " + std::to_string(GetACP());
  return "= unknown operation";
}

}  // namespace

int main() {
  // Bytes in, bytes out: no CR LF translation on either side.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << line << '\n';
    if (line.empty() || line.front() == '#') continue;
    const auto fields = profile_script::SplitFields(line);
    try {
      std::cout << Run(fields) << '\n';
    } catch (const std::exception& error) {
      std::cout << "= bad line: " << error.what() << '\n';
    }
    if (fields.size() > 1 && fields[0] != "ACP") {
      const std::size_t fileField = (fields[0] == "RX" || fields[0] == "RB") ? 2 : 1;
      if (fileField < fields.size() && fields[fileField]) Flush(*fields[fileField]);
    }
  }
  std::cout.flush();
  return 0;
}
