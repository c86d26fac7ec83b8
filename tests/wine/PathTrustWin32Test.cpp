// The Windows trust rule on security descriptors the test writes in SDDL, and on files and
// folders of the Wine prefix: built for Windows, run under Wine.
#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <string>
#include <string_view>

#include "common/portnames/PathTrustWin32.h"
#include "common/portnames/TrustedFile.h"
#include "common/win32/WideText.h"

namespace {

using kavro::ports::PathKind;
namespace win32 = kavro::win32;

std::wstring UserText() {
  const kavro::ports::AccountSid user = kavro::ports::CurrentUserSid();
  wchar_t* text = nullptr;
  if (user.empty() || !ConvertSidToStringSidW(const_cast<BYTE*>(user.data()), &text)) return {};
  std::wstring converted(text);
  LocalFree(text);
  return converted;
}

// `sddl` with each "U" account (as in "O:U", ";;;U)") the process's own user.
std::wstring ForUser(std::wstring sddl) {
  const std::wstring user = UserText();
  for (const std::wstring mark : {L"O:U", L";;;U)"}) {
    std::wstring replacement = mark;
    replacement.replace(mark.find(L'U'), 1, user);
    for (std::size_t at = sddl.find(mark); at != std::wstring::npos;
         at = sddl.find(mark, at + replacement.size())) {
      sddl.replace(at, mark.size(), replacement);
    }
  }
  return sddl;
}

constexpr std::wstring_view kNullDacl = L"D:NO_ACCESS_CONTROL";

class Descriptor {
 public:
  explicit Descriptor(const std::wstring& sddl) {
    ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                         &descriptor_, nullptr);
    // Wine 8 reads "D:NO_ACCESS_CONTROL" as an empty access list: the NULL one is set here.
    if (descriptor_ != nullptr && sddl.ends_with(kNullDacl)) {
      PSID owner = nullptr;
      BOOL defaulted = FALSE;
      GetSecurityDescriptorOwner(descriptor_, &owner, &defaulted);
      InitializeSecurityDescriptor(&absolute_, SECURITY_DESCRIPTOR_REVISION);
      SetSecurityDescriptorOwner(&absolute_, owner, FALSE);
      SetSecurityDescriptorDacl(&absolute_, TRUE, nullptr, FALSE);
      nullDacl_ = true;
    }
  }
  ~Descriptor() { LocalFree(descriptor_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  PSECURITY_DESCRIPTOR get() { return nullDacl_ ? &absolute_ : descriptor_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_DESCRIPTOR absolute_{};  // its owner is in descriptor_
  bool nullDacl_ = false;
};

struct TrustCase {
  const char* name;
  const wchar_t* sddl;  // "U" stands for the test's own user
  PathKind kind;
  const char* problem;  // "" when taken
};

// Rights in hex where SDDL has no letters for one right alone: 0x2 is FILE_WRITE_DATA (a
// folder's FILE_ADD_FILE), 0x4 FILE_APPEND_DATA (FILE_ADD_SUBDIRECTORY), 0x40
// FILE_DELETE_CHILD, 0x100 FILE_WRITE_ATTRIBUTES, 0x1200a9 read and execute.
constexpr TrustCase kCases[] = {
    {"UserOnly", L"O:UD:P(A;;FA;;;U)", PathKind::File, ""},
    {"UserOnlySecret", L"O:UD:P(A;;FA;;;U)", PathKind::SecretFile, ""},
    {"EveryoneWrites", L"O:UD:P(A;;FA;;;U)(A;;FW;;;WD)", PathKind::File,
     "may be written by Everyone"},
    {"UsersAppend", L"O:UD:P(A;;FA;;;U)(A;;0x4;;;BU)", PathKind::File, "may be written by Users"},
    {"AdministratorsAndSystemWrite", L"O:UD:P(A;;FA;;;U)(A;;FA;;;BA)(A;;FA;;;SY)",
     PathKind::SecretFile, ""},
    {"OwnedByAdministrators", L"O:BAD:P(A;;FA;;;U)(A;;FA;;;BA)", PathKind::File, ""},
    {"OwnedByUsers", L"O:BUD:P(A;;FA;;;U)", PathKind::File, "belongs to Users"},
    {"NullDacl", L"O:UD:NO_ACCESS_CONTROL", PathKind::File,
     "has no access list: anyone may change it"},
    {"NoDacl", L"O:U", PathKind::Folder, "has no access list: anyone may change it"},
    {"EmptyDacl", L"O:UD:P", PathKind::File, ""},
    {"InheritedAllowToAuthenticatedUsers", L"O:UD:(A;ID;FA;;;U)(A;ID;FA;;;AU)", PathKind::File,
     "may be written by Authenticated Users"},
    {"InheritOnlyAllowIsNotTheFiles", L"O:UD:(A;;FA;;;U)(A;OICIIO;FA;;;WD)", PathKind::Folder, ""},
    {"GenericWrite", L"O:UD:(A;;FA;;;U)(A;;GW;;;WD)", PathKind::File, "may be written by Everyone"},
    {"GenericAll", L"O:UD:(A;;FA;;;U)(A;;GA;;;IU)", PathKind::File,
     "may be written by INTERACTIVE"},
    {"DeleteAlone", L"O:UD:(A;;FA;;;U)(A;;SD;;;WD)", PathKind::File,
     "may be deleted or replaced by Everyone"},
    {"PermissionsAlone", L"O:UD:(A;;FA;;;U)(A;;WD;;;BU)", PathKind::File,
     "may have its permissions changed by Users"},
    {"OwnerAlone", L"O:UD:(A;;FA;;;U)(A;;WO;;;BU)", PathKind::File, "may be taken over by Users"},
    {"AttributesAreNoChange", L"O:UD:(A;;FA;;;U)(A;;0x100;;;WD)", PathKind::File, ""},
    {"EveryoneReads", L"O:UD:(A;;FA;;;U)(A;;0x1200a9;;;WD)", PathKind::File, ""},
    {"EveryoneReadsASecret", L"O:UD:(A;;FA;;;U)(A;;0x1200a9;;;WD)", PathKind::SecretFile,
     "may be read by Everyone"},
    {"AnotherUserWrites", L"O:UD:(A;;FA;;;U)(A;;FA;;;S-1-5-21-1-2-3-1001)", PathKind::File,
     "may be written by the account S-1-5-21-1-2-3-1001"},
    // Entries count in order: a right denied first is not granted after.
    {"DenyThenAllow", L"O:UD:(A;;FA;;;U)(D;;FWSDWDWO;;;WD)(A;;FA;;;WD)", PathKind::File, ""},
    {"DenyThenAllowStillReads", L"O:UD:(A;;FA;;;U)(D;;FWSDWDWO;;;WD)(A;;FA;;;WD)",
     PathKind::SecretFile, "may be read by Everyone"},
    {"AllowThenDeny", L"O:UD:(A;;FA;;;U)(A;;FA;;;WD)(D;;FA;;;WD)", PathKind::File,
     "may be written by Everyone"},
    {"DenyToTheSameAccount", L"O:UD:(A;;FA;;;U)(D;;FA;;;BU)(A;;FA;;;BU)", PathKind::File, ""},
    {"DenyToAnotherAccount", L"O:UD:(A;;FA;;;U)(D;;FA;;;BU)(A;;FA;;;AU)", PathKind::File,
     "may be written by Authenticated Users"},
    {"PartlyDenied", L"O:UD:(A;;FA;;;U)(D;;FW;;;WD)(A;;FA;;;WD)", PathKind::File,
     "may be deleted or replaced by Everyone"},
    // A folder is changed by adding, removing or renaming what it holds.
    {"FolderUserOnly", L"O:UD:P(A;OICI;FA;;;U)(A;OICI;FA;;;SY)", PathKind::Folder, ""},
    {"FolderOthersAddFiles", L"O:UD:(A;OICI;FA;;;U)(A;;0x2;;;WD)", PathKind::Folder,
     "may be written by Everyone"},
    {"FolderOthersAddFolders", L"O:UD:(A;OICI;FA;;;U)(A;;0x4;;;AU)", PathKind::Folder,
     "may be written by Authenticated Users"},
    {"FolderOthersDeleteFiles", L"O:UD:(A;OICI;FA;;;U)(A;;0x40;;;BU)", PathKind::Folder,
     "may have its files deleted by Users"},
    {"FolderEveryoneReads", L"O:UD:(A;OICI;FA;;;U)(A;OICI;0x1200a9;;;WD)", PathKind::Folder, ""},
    // Wine gives a file that has no descriptor of its own one from its mode bits.
    {"WineModeBits0644", L"O:UD:(A;;FA;;;SY)(A;;FA;;;U)(A;;0x1200a9;;;WD)", PathKind::File, ""},
};

class TrustDecision : public testing::TestWithParam<TrustCase> {};

TEST_P(TrustDecision, IsAsWindowsGrants) {
  const kavro::ports::AccountSid user = kavro::ports::CurrentUserSid();
  ASSERT_FALSE(user.empty());
  const std::wstring sddl = ForUser(GetParam().sddl);
  Descriptor descriptor(sddl);
  ASSERT_NE(descriptor.get(), nullptr) << win32::Utf8(sddl);
  EXPECT_EQ(
      kavro::ports::TrustProblem(descriptor.get(), const_cast<BYTE*>(user.data()), GetParam().kind),
      GetParam().problem)
      << win32::Utf8(sddl);
}

INSTANTIATE_TEST_SUITE_P(Sddl, TrustDecision, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrustDecision, OthersMayReadWhenTheAccessListSaysSo) {
  const kavro::ports::AccountSid user = kavro::ports::CurrentUserSid();
  const auto othersMayRead = [&](const wchar_t* sddl) {
    Descriptor descriptor(ForUser(sddl));
    return kavro::ports::OthersMayRead(descriptor.get(), const_cast<BYTE*>(user.data()));
  };
  EXPECT_FALSE(othersMayRead(L"O:UD:P(A;;FA;;;U)(A;;FA;;;SY)(A;;FA;;;BA)"));
  EXPECT_TRUE(othersMayRead(L"O:UD:(A;;FA;;;U)(A;;0x1200a9;;;WD)"));
  EXPECT_FALSE(othersMayRead(L"O:UD:(A;;FA;;;U)(D;;FR;;;WD)(A;;0x1200a9;;;WD)"));
  EXPECT_TRUE(othersMayRead(L"O:UD:NO_ACCESS_CONTROL"));
}

TEST(TrustDecision, WhatTheToolCreatesIsTrustedAndProtected) {
  const kavro::ports::AccountSid user = kavro::ports::CurrentUserSid();
  PSID sid = const_cast<BYTE*>(user.data());
  for (const PathKind kind : {PathKind::Folder, PathKind::SecretFile}) {
    const std::wstring sddl = kavro::ports::PrivateSddl(sid, kind);
    Descriptor descriptor(L"O:" + UserText() + sddl);
    ASSERT_NE(descriptor.get(), nullptr) << win32::Utf8(sddl);
    EXPECT_EQ(kavro::ports::TrustProblem(descriptor.get(), sid, kind), "");
    EXPECT_FALSE(kavro::ports::OthersMayRead(descriptor.get(), sid));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor.get(), &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "the folder's entries would be inherited";
  }
}

// Files in a folder of the prefix, created with the descriptors the test gives. Wine keeps no
// access list of a file: it makes the mode bits from the one a file is created with, and
// reads an access list back from the mode bits (the user's, and what Everyone may do).
class TrustedFileTest : public testing::Test {
 protected:
  void TearDown() override {
    DeleteFileW(win32::Wide(File()).c_str());
    RemoveDirectoryW(win32::Wide(folder_).c_str());
  }
  void MakeFolder(const wchar_t* sddl) {
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    folder_ = win32::Utf8(temp) + "kavro-trust-" + std::to_string(GetCurrentProcessId());
    Descriptor descriptor(ForUser(sddl));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    ASSERT_TRUE(CreateDirectoryW(win32::Wide(folder_).c_str(), &attributes));
  }
  std::string File() const { return folder_ + "\\key"; }
  void Write(const std::string& bytes, const wchar_t* sddl) {
    Descriptor descriptor(ForUser(sddl));
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    const HANDLE file = CreateFileW(win32::Wide(File()).c_str(), GENERIC_WRITE, 0, &attributes,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  // Sets the access list of `path` afresh. Wine takes the umask from what a file is
  // created with, not from what is set later: this is how others get to write under Wine.
  void SetAccess(const std::string& path, const wchar_t* sddl) {
    Descriptor descriptor(ForUser(sddl));
    BOOL present = FALSE, defaulted = FALSE;
    ACL* acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor.get(), &present, &acl, &defaulted));
    ASSERT_EQ(SetNamedSecurityInfoW(win32::Wide(path).data(), SE_FILE_OBJECT,
                                    DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, acl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
  }
  std::string folder_;
};

constexpr const wchar_t* kUserOnlyFolder = L"D:P(A;OICI;FA;;;U)";
constexpr const wchar_t* kUserOnly = L"D:P(A;;FA;;;U)";
constexpr const char* kKey = "00112233445566778899aabbccddeeff";

TEST_F(TrustedFileTest, AFileOfTheUserAloneIsRead) {
  MakeFolder(kUserOnlyFolder);
  Write(kKey, kUserOnly);
  const auto file = kavro::ports::ReadTrustedFile(File(), PathKind::SecretFile, 256);
  EXPECT_EQ(file.state, kavro::ports::TrustedFile::State::Read) << file.problem;
  EXPECT_EQ(file.bytes.view(), kKey);
  EXPECT_FALSE(file.othersMayRead);
}

TEST_F(TrustedFileTest, AFileOthersMayWriteIsRefused) {
  MakeFolder(kUserOnlyFolder);
  Write(kKey, kUserOnly);
  SetAccess(File(), L"D:P(A;;FA;;;U)(A;;FA;;;WD)");
  const auto file = kavro::ports::ReadTrustedFile(File(), PathKind::SecretFile, 256);
  EXPECT_EQ(file.state, kavro::ports::TrustedFile::State::Refused);
  EXPECT_EQ(file.problem, File() + " may be written by Everyone");
  EXPECT_EQ(file.bytes.size(), 0u);
}

TEST_F(TrustedFileTest, AFileOthersMayReadIsReadButSaysSo) {
  MakeFolder(kUserOnlyFolder);
  Write(kKey, L"D:P(A;;FA;;;U)(A;;FR;;;WD)");
  const auto file = kavro::ports::ReadTrustedFile(File(), PathKind::File, 256);
  EXPECT_EQ(file.state, kavro::ports::TrustedFile::State::Read) << file.problem;
  EXPECT_TRUE(file.othersMayRead);
  EXPECT_EQ(kavro::ports::ReadTrustedFile(File(), PathKind::SecretFile, 256).problem,
            File() + " may be read by Everyone");
}

TEST_F(TrustedFileTest, AFolderOthersMayWriteInIsRefused) {
  MakeFolder(kUserOnlyFolder);
  Write(kKey, kUserOnly);
  SetAccess(folder_, L"D:P(A;OICI;FA;;;U)(A;;FA;;;WD)");
  const auto file = kavro::ports::ReadTrustedFile(File(), PathKind::SecretFile, 256);
  EXPECT_EQ(file.state, kavro::ports::TrustedFile::State::Refused);
  EXPECT_EQ(file.problem, "its folder " + folder_ + " may be written by Everyone");
}

TEST_F(TrustedFileTest, AMissingFileIsMissingAndALargeOneRefused) {
  MakeFolder(kUserOnlyFolder);
  EXPECT_EQ(kavro::ports::ReadTrustedFile(File(), PathKind::File, 4).state,
            kavro::ports::TrustedFile::State::Missing);
  Write("12345", kUserOnly);
  EXPECT_EQ(kavro::ports::ReadTrustedFile(File(), PathKind::File, 4).problem,
            File() + " is too large");
}

TEST(FolderOf, WindowsPaths) {
  EXPECT_EQ(kavro::ports::FolderOf("C:\\Users\\ana\\AppData\\Roaming\\kavro2k\\ports"),
            "C:\\Users\\ana\\AppData\\Roaming\\kavro2k");
  EXPECT_EQ(kavro::ports::FolderOf("C:\\key"), "C:\\");
  EXPECT_EQ(kavro::ports::FolderOf("C:/keys/key"), "C:/keys");
  EXPECT_EQ(kavro::ports::FolderOf("\\\\server\\share\\key"), "\\\\server\\share");
  EXPECT_EQ(kavro::ports::FolderOf("key"), ".");
}

}  // namespace
