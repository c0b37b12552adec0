#include "model/UserNameIndex.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "model/UserEditor.h"
#include "model/UserList.h"

namespace {

// The index kept beside a list through a long run of random changes answers as a scan of the
// list does, for every row after every change: names repeat in other letter case (Latin and
// Cyrillic), accounts are appended, rewritten, renamed and removed anywhere.
TEST(UserNameIndexTest, AnswersAsAScanOfTheListThroughEveryChange) {
  const std::vector<std::string> names = {"ivan", "IVAN", "Ivan", Ansi("пётр"), Ansi("ПЁТР"), "olga", "x", ""};
  std::mt19937 random(7);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  TUserListClass users;
  for (int i = 0; i < 5; ++i) users.AddUser(names[static_cast<std::size_t>(pick(8))], 0, "", "", "", "", pick(2) == 0);
  TUserNameIndex index;
  index.Reset(users);
  for (int step = 0; step < 2000; ++step) {
    const std::string& name = names[static_cast<std::size_t>(pick(8))];
    const bool enabled = pick(2) == 0;
    switch (users.Count() == 0 ? 0 : pick(3)) {
      case 0:
        users.AddUser(name, 0, "", "", "", "", enabled);
        index.Append(name, enabled);
        break;
      case 1: {
        const int row = pick(users.Count());
        users.GetUser(row).UserName = name;
        users.GetUser(row).Enabled = enabled;
        index.Set(row, name, enabled);
        break;
      }
      default: {
        const int row = pick(users.Count());
        users.DeleteUser(row);
        index.Remove(row);
        break;
      }
    }
    ASSERT_EQ(index.Count(), users.Count());
    for (int row = 0; row < users.Count(); ++row) {
      const std::string& own = users.GetUser(row).UserName;
      ASSERT_EQ(index.StyleOf(row), RowStyleOf(users, own)) << "step " << step << " row " << row;
      int sameName = 0;
      for (const auto& user : users.Items) sameName += AnsiSameText(user->UserName, own) ? 1 : 0;
      ASSERT_EQ(index.SharesName(row), sameName > 1) << "step " << step << " row " << row;
      ASSERT_EQ(index.NameTakenByOther(own, row), sameName > 1) << "step " << step << " row " << row;
    }
    ASSERT_EQ(index.NameTakenByOther(name, -1), users.FindUser(name) != nullptr) << "step " << step;
  }
}

// Many names, so the table grows while it is filled and while accounts are appended and renamed
// after it: every name, met again in other letter case further on, still finds its first row.
TEST(UserNameIndexTest, FindsEveryNameAfterTheTableGrows) {
  TUserListClass users;
  const auto name = [](int i, bool capitals) { return (capitals ? "USER" : "user") + std::to_string(i); };
  for (int i = 0; i < 300; ++i) users.AddUser(name(i, false), 0, "", "", "", "", i % 3 != 0);
  TUserNameIndex index;
  index.Reset(users);
  for (int i = 0; i < 600; ++i) {
    users.AddUser(name(i, true), 0, "", "", "", "", true);
    index.Append(name(i, true), true);
  }
  for (int row = 0; row < 300; row += 7) {
    users.GetUser(row).UserName = name(1000 + row, false);
    index.Set(row, name(1000 + row, false), users.GetUser(row).Enabled);
  }
  for (int row = 0; row < users.Count(); ++row) {
    const std::string& own = users.GetUser(row).UserName;
    ASSERT_EQ(index.StyleOf(row), RowStyleOf(users, own)) << "row " << row;
    int sameName = 0;
    for (const auto& user : users.Items) sameName += AnsiSameText(user->UserName, own) ? 1 : 0;
    ASSERT_EQ(index.SharesName(row), sameName > 1) << "row " << row;
    ASSERT_EQ(index.NameTakenByOther(own, row), sameName > 1) << "row " << row;
    ASSERT_TRUE(index.NameTakenByOther(own, -1)) << "row " << row;
  }
  EXPECT_TRUE(index.NameTakenByOther(name(1007, true), -1));
  EXPECT_FALSE(index.NameTakenByOther(name(700, false), -1));
}

}  // namespace
