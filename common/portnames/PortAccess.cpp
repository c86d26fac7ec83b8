/*
 * Tells from a device's mode, owner and group whether an identity may read and write it.
 * Identity::Current gathers the effective user and groups, AccessProblem picks the one set of
 * permission bits that applies, and on refusal the user and group databases supply the names for
 * the advice.
 */
#include "common/portnames/PortAccess.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kavro::ports {
namespace {

// Equal size and no sign mean that ids pass between these types without change.
static_assert(sizeof(UserId) == sizeof(uid_t) && sizeof(GroupId) == sizeof(gid_t) &&
              static_cast<uid_t>(-1) > 0 && static_cast<gid_t>(-1) > 0);

std::string UserName(uid_t uid) {
  const passwd* user = getpwuid(uid);
  return user != nullptr ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  const group* entry = getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

// Whether the group database lists the user in the group (which the running
// session only takes in at the next login).
bool ListedIn(gid_t gid, const std::string& user) {
  const group* entry = getgrgid(gid);
  if (entry == nullptr) return false;
  for (char** member = entry->gr_mem; *member != nullptr; ++member) {
    if (user == *member) return true;
  }
  return false;
}

bool ReadWrite(mode_t mode, mode_t read, mode_t write) {
  return (mode & read) != 0 && (mode & write) != 0;
}

std::string Permissions(const struct stat& info) {
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
  return std::string("mode ") + mode + ", owner " + UserName(info.st_uid) + ", group " +
         GroupName(info.st_gid);
}

}  // namespace

Identity Identity::Current() {
  Identity identity;
  identity.uid = geteuid();
  // POSIX leaves open whether getgroups lists the effective group, so it is added by hand; a
  // duplicate does no harm in a search.
  identity.groups.push_back(getegid());
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = getgroups(count, groups.data());
    if (got > 0)
      identity.groups.insert(identity.groups.end(), groups.begin(), groups.begin() + got);
  }
  return identity;
}

std::string AccessProblem(const struct stat& info, const Identity& identity) {
  if (identity.uid == 0) return {};  // root opens any device
  const mode_t mode = info.st_mode;
  const bool inGroup = std::find(identity.groups.begin(), identity.groups.end(), info.st_gid) !=
                       identity.groups.end();
  // Only the first matching class counts, as in the system's own check: the owner of a device with
  // mode 0060 is refused even when in its group.
  if (info.st_uid == identity.uid) {
    if (ReadWrite(mode, S_IRUSR, S_IWUSR)) return {};
  } else if (inGroup) {
    if (ReadWrite(mode, S_IRGRP, S_IWGRP)) return {};
  } else if (ReadWrite(mode, S_IROTH, S_IWOTH)) {
    return {};
  } else if (ReadWrite(mode, S_IRGRP, S_IWGRP)) {
    const std::string user = UserName(identity.uid), groupName = GroupName(info.st_gid);
    // The group database already lists the user, but the identity's groups do not, so advice to
    // join again would not help.
    if (ListedIn(info.st_gid, user)) {
      return "you joined the group " + groupName + " after this session began: log in again";
    }
    return "you are not in the group " + groupName + " (sudo adduser " + user + " " + groupName +
           ", then log in again)";
  }
  return "its permissions do not let you read and write it (" + Permissions(info) + ")";
}

}  // namespace kavro::ports
