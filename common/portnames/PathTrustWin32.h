// The trust rule on Windows, on a file's or folder's security descriptor: its owner and its
// access list (DACL), read as Windows evaluates it. The user, SYSTEM and the Administrators
// may do anything (the Administrators can take any file anyway); any other account that may
// change the file, or add, remove or rename what a folder holds, makes it untrusted, and for
// a secret file so does any other account that may read it.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/portnames/PathTrust.h"

namespace kavro::ports {

// A SID's bytes.
using AccountSid = std::vector<BYTE>;

// The account this process runs as (its token's user); empty when the token cannot be read.
AccountSid CurrentUserSid();

// Why a file or folder whose security descriptor is `descriptor` may not be trusted by the
// account `user`, or "" when it may. Inherit-only entries are not the object's own and are
// passed over; an access list's entries count in order, so a right denied to an account (or
// to Everyone) before another entry allows it is not granted. A missing (NULL) access list
// lets everyone do anything and is refused.
std::string TrustProblem(PSECURITY_DESCRIPTOR descriptor, PSID user, PathKind kind);

// Whether an account but `user`, SYSTEM and the Administrators may read the file.
bool OthersMayRead(PSECURITY_DESCRIPTOR descriptor, PSID user);

// The security descriptor, in SDDL, of a file (or a folder, whose files inherit it) that
// `user`, SYSTEM and the Administrators alone may use: protected from its folder's
// inheritable entries, as kavro2k-ports creates what it writes.
std::wstring PrivateSddl(PSID user, PathKind kind);

}  // namespace kavro::ports
