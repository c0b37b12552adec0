// The user list tests' fixture: a store of the system's kind in a temporary machine root.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "TempRoot.h"
#include "common/Cp1251.h"
#include "model/PasswordCipher.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"

class UserListTest : public ::testing::Test {
 protected:
  TempRoot temp;
  std::unique_ptr<Registry> store = OpenSystemStore(temp.Root());

  RegKey Key(std::string_view path) { return *store->OpenKey(path); }

  // Stores an account value by value, as the server or an older version would have.
  void StoreUser(const std::string& name, const std::string& password) {
    store->WriteString(Key(UsersKey), name, EncodePassword(name, password));
  }

  static std::vector<std::string> Describe(const TUserListClass& users) {
    std::vector<std::string> rows;
    for (int i = 0; i < users.Count(); ++i) {
      const TUserItem& u = users.GetUser(i);
      rows.push_back(cp1251::ToUtf8(u.UserName + "|" + u.FullName + "|" + u.Password + "|" +
                                    std::to_string(u.UserType) + "|" + u.AddrList + "|" + u.Reports + "|" +
                                    (u.Enabled ? "on" : "off")));
    }
    return rows;
  }

  std::vector<std::string> LoadAll() {
    TUserListClass users;
    EXPECT_TRUE(users.LoadFromRegistry(*store));
    return Describe(users);
  }
};
