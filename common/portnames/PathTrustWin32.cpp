/*
 * Judges a file or folder by its owner and access list. The path form tests the attributes,
 * fetches the security descriptor and the process's user, and hands both to the descriptor form,
 * which checks the owner and then has AccessProblem walk the access list. Every step answers with
 * a phrase on failure and "" on success, and the first phrase ends the check. OthersMayRead uses
 * the same walk for read access alone, and PrivateSddl writes the text of a descriptor that gives
 * full access to the user, SYSTEM and the Administrators.
 */
#include "common/portnames/PathTrustWin32.h"

#include <aclapi.h>
#include <sddl.h>

#include "common/win32/WideText.h"

namespace kavro::ports {
namespace {

struct KnownAccount {
  WELL_KNOWN_SID_TYPE type;
  const char* name;
};

// The accounts that usually stand in an access list, by the name an administrator knows.
constexpr KnownAccount kKnownAccounts[] = {
    {WinWorldSid, "Everyone"},
    {WinAuthenticatedUserSid, "Authenticated Users"},
    {WinBuiltinUsersSid, "Users"},
    {WinBuiltinGuestsSid, "Guests"},
    {WinInteractiveSid, "INTERACTIVE"},
    {WinNetworkSid, "NETWORK"},
    {WinAnonymousSid, "ANONYMOUS LOGON"},
    {WinLocalSid, "LOCAL"},
    {WinCreatorOwnerSid, "CREATOR OWNER"},
    {WinBuiltinPowerUsersSid, "Power Users"},
    {WinBuiltinBackupOperatorsSid, "Backup Operators"},
};

// The system allocates the string, so it is copied out before LocalFree releases it.
std::string SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (!ConvertSidToStringSidW(sid, &text)) return "?";
  const std::string converted = win32::Utf8(text);
  LocalFree(text);
  return converted;
}

// Who `sid` is, in words.
std::string Who(PSID sid) {
  for (const KnownAccount& known : kKnownAccounts) {
    if (IsWellKnownSid(sid, known.type)) return known.name;
  }
  return "the account " + SidText(sid);
}

bool IsTrustedAccount(PSID sid, PSID user) {
  return EqualSid(sid, user) || IsWellKnownSid(sid, WinLocalSystemSid) ||
         IsWellKnownSid(sid, WinBuiltinAdministratorsSid);
}

// An entry may state generic rights, whose bits differ from the file rights: GENERIC_WRITE does
// not contain FILE_WRITE_DATA's bit. Mapping them first lets the masks be compared bit by bit.
ACCESS_MASK Specific(ACCESS_MASK mask) {
  GENERIC_MAPPING mapping = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE,
                             FILE_ALL_ACCESS};
  MapGenericMask(&mask, &mapping);
  return mask;
}

// The rights that change a file (its bytes, its access list, its owner, whether it is
// there) or a folder (the same, and what it holds; FILE_ADD_FILE is FILE_WRITE_DATA's bit).
constexpr ACCESS_MASK kChangeFile =
    FILE_WRITE_DATA | FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER;
constexpr ACCESS_MASK kChangeFolder =
    FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER;

// What holding `rights` lets another account do, in words.
std::string Deed(ACCESS_MASK rights, PathKind kind) {
  // On a folder these two bits are FILE_ADD_FILE and FILE_ADD_SUBDIRECTORY, so adding to a folder
  // is also told as writing. The tests run in order and one deed is named even where several
  // rights are held; the last line is reached when only the read right is left.
  if ((rights & (FILE_WRITE_DATA | FILE_APPEND_DATA)) != 0) return "may be written by ";
  if (kind == PathKind::Folder && (rights & FILE_DELETE_CHILD) != 0) {
    return "may have its files deleted by ";
  }
  if ((rights & DELETE) != 0) return "may be deleted or replaced by ";
  if ((rights & WRITE_DAC) != 0) return "may have its permissions changed by ";
  if ((rights & WRITE_OWNER) != 0) return "may be taken over by ";
  return "may be read by ";
}

// The SID points into the access list being walked, so a Denial must not outlive that list.
struct Denial {
  PSID sid;
  ACCESS_MASK rights;
};

// Why another account holds one of `watched` through `acl`, or "".
std::string AccessProblem(const ACL* acl, PSID user, ACCESS_MASK watched, PathKind kind) {
  std::vector<Denial> denials;
  ACCESS_MASK deniedToEveryone = 0;
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(const_cast<ACL*>(acl), i, &entry)) return "has an access list that cannot be read";
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
    // Allowed, denied and their callback forms all begin with the mask and the SID.
    const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    const PSID sid = const_cast<DWORD*>(&ace->SidStart);
    const ACCESS_MASK rights = Specific(ace->Mask);
    if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
      // A denial to Everyone is taken from all later entries, whatever their account. Other
      // denials count only against entries with the very same SID, as group membership is not
      // looked up.
      if (IsWellKnownSid(sid, WinWorldSid)) deniedToEveryone |= rights;
      denials.push_back({sid, rights});
      continue;
    }
    // A conditional entry is counted as if its condition held.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE &&
        header->AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE) {
      // A conditional denial is passed over here too, so it takes no right away from a later
      // entry.
      continue;
    }
    if (IsTrustedAccount(sid, user)) continue;
    // If Users are first denied FILE_WRITE_DATA and then allowed FILE_WRITE_DATA and
    // FILE_APPEND_DATA, the append right remains and the answer is "may be written by Users". A
    // denial that comes after the allowing entry changes nothing, since it is not in the list yet.
    ACCESS_MASK granted = rights & watched & ~deniedToEveryone;
    for (const Denial& denial : denials) {
      if (EqualSid(denial.sid, sid)) granted &= ~denial.rights;
    }
    if (granted != 0) return Deed(granted, kind) + Who(sid);
  }
  return {};
}

}  // namespace

AccountSid CurrentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // This call has no buffer and is expected to fail; it only fills in the size. If size stays 0,
  // the SID is returned empty.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  AccountSid sid;
  if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    const PSID user = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    const auto* bytes = static_cast<const BYTE*>(user);
    // The user's SID lies inside buffer, so its bytes are copied out before buffer goes.
    sid.assign(bytes, bytes + GetLengthSid(user));
  }
  CloseHandle(token);
  return sid;
}

std::string TrustProblem(PSECURITY_DESCRIPTOR descriptor, PSID user, PathKind kind) {
  if (descriptor == nullptr || !IsValidSecurityDescriptor(descriptor)) {
    return "has no security descriptor";
  }
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!GetSecurityDescriptorOwner(descriptor, &owner, &defaulted) || owner == nullptr) {
    return "has no owner";
  }
  // The owner comes first because an owner can rewrite the access list, whatever that list grants
  // now.
  if (!IsTrustedAccount(owner, user)) return "belongs to " + Who(owner);
  BOOL present = FALSE;
  ACL* acl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) {
    return "has an access list that cannot be read";
  }
  // A missing list differs from one with no entries: the latter grants nobody anything and passes
  // the walk with "".
  if (!present || acl == nullptr) return "has no access list: anyone may change it";
  ACCESS_MASK watched = kind == PathKind::Folder ? kChangeFolder : kChangeFile;
  if (kind == PathKind::SecretFile) watched |= FILE_READ_DATA;
  return AccessProblem(acl, user, watched, kind);
}

bool OthersMayRead(PSECURITY_DESCRIPTOR descriptor, PSID user) {
  BOOL present = FALSE, defaulted = FALSE;
  ACL* acl = nullptr;
  // A list that cannot be read counts as readable by others, so that doubt falls on the careful
  // side.
  if (!GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted)) return true;
  if (!present || acl == nullptr) return true;
  return !AccessProblem(acl, user, FILE_READ_DATA, PathKind::File).empty();
}

std::wstring PrivateSddl(PSID user, PathKind kind) {
  // OICI makes files and subfolders inherit the entry. For a file the result reads
  // D:P(A;;FA;;;SID)(A;;FA;;;SY)(A;;FA;;;BA), with the user's SID in the first entry.
  const std::wstring flags = kind == PathKind::Folder ? L"OICI" : L"";
  const std::wstring entry = L"(A;" + flags + L";FA;;;";
  return L"D:P" + entry + win32::Wide(SidText(user)) + L")" + entry + L"SY)" + entry + L"BA)";
}

std::string TrustProblem(const std::string& path, PathKind kind) {
  const std::wstring wide = win32::Wide(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return win32::SystemMessage(GetLastError());
  // The attributes are those of the link itself, and a junction carries the directory attribute
  // too, so this test must precede the folder test.
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return "is a link";
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (kind == PathKind::Folder && !folder) return "is not a folder";
  if (kind != PathKind::Folder && folder) return "is not a regular file";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT,
                                            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, nullptr, nullptr, &descriptor);
  if (error != ERROR_SUCCESS) {
    return "has permissions that cannot be read: " + win32::SystemMessage(error);
  }
  AccountSid user = CurrentUserSid();
  const std::string problem = user.empty() ? std::string("cannot be checked: no user account")
                                           : TrustProblem(descriptor, user.data(), kind);
  // The problem text is a copy of its own, so the descriptor can be released before it is
  // returned.
  LocalFree(descriptor);
  return problem;
}

std::string MakePrivateCommand(const std::string& path) {
  return "icacls \"" + path +
         "\" /inheritance:r /grant:r \"%USERNAME%:F\" SYSTEM:F Administrators:F";
}

}  // namespace kavro::ports
