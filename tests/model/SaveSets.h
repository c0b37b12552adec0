// The account sets of the test that kills a process while it saves, shared by the test and the
// saving program: whatever moment the process dies at, the store must hold exactly one of them.
#pragma once

#include <string>

#include "model/UserList.h"

// 'O' is what the store holds first; the saving program writes 'A' and 'B' in turn. 'B' has other
// names and attributes, so that a mix of two sets shows in every field.
inline void FillSaveSet(TUserListClass& users, char set, int count) {
  users.Clear();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    switch (set) {
      case 'O': users.AddUser("user" + n, 1, "old-" + n, "", "Old", "", true); break;
      case 'A': users.AddUser("user" + n, 2, "a-" + n, "10.0.0.1", "A user" + n, "1.2;", true); break;
      default: users.AddUser("staff" + n, 3, "b-" + n, "10.0.0.2;DENY", "B staff" + n, "NoAccess", false); break;
    }
  }
}

// The set a loaded list is exactly (with the Administrator appended), or 0.
inline char WhichSaveSet(const TUserListClass& loaded, int count) {
  if (loaded.Count() != count + 1) return 0;
  const TUserItem& admin = loaded.GetUser(count);
  if (admin.UserName != "Administrator" || !admin.Password.empty()) return 0;
  for (const char set : {'O', 'A', 'B'}) {
    TUserListClass expected;
    FillSaveSet(expected, set, count);
    bool same = true;
    for (int i = 0; i < count && same; ++i) {
      const TUserItem& a = loaded.GetUser(i);
      const TUserItem& b = expected.GetUser(i);
      same = a.UserName == b.UserName && a.Password == b.Password && a.FullName == b.FullName &&
             a.UserType == b.UserType && a.AddrList == b.AddrList && a.Reports == b.Reports && a.Enabled == b.Enabled;
    }
    if (same) return set;
  }
  return 0;
}
