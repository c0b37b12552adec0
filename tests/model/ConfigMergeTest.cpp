// The three-way merge of the window's edits onto a store changed elsewhere, on tables of cases.
#include "model/ConfigHistory.h"
#include "model/ConfigMerge.h"
#include "model/ConfigWrite.h"

#include <gmock/gmock.h>

#include "common/Cp1251.h"
#include "platform/PlatformServices.h"
#include "support/TempRoot.h"

namespace {

using Side = ConfigMerge::Side;
using Kind = ConfigMerge::Change::Kind;

// The full name repeats the name and the remaining fields keep their defaults, so two accounts of
// one name can differ here by password and enabled flag alone.
TUserItem Account(const std::string& name, const std::string& password = "pw", bool enabled = true) {
  TUserItem user;
  user.UserName = name;
  user.FullName = name;
  user.Password = password;
  user.Enabled = enabled;
  return user;
}

// name:password, or name:password:disabled
std::vector<TUserItem> Accounts(const std::vector<std::string>& lines) {
  // The first colon ends the name and is required; a second one ends the password, and its mere
  // presence disables the account, whatever follows it. For "x:1:off" the colons stand at 1 and 3,
  // so the password is one character from position 2. For "x:1" the second search gives npos, the
  // length becomes huge, and substr cuts it at the end of the line.
  std::vector<TUserItem> users;
  for (const std::string& line : lines) {
    const auto colon = line.find(':');
    const auto second = line.find(':', colon + 1);
    users.push_back(
        Account(line.substr(0, colon), line.substr(colon + 1, second - colon - 1), second == std::string::npos));
  }
  return users;
}

// Turns accounts back into the notation of Accounts, so results compare as plain text. The order
// of the accounts is kept and so is part of each expectation; a difference in other fields, such
// as the role, would not show.
std::vector<std::string> Lines(const std::vector<TUserItem>& users) {
  std::vector<std::string> lines;
  for (const TUserItem& user : users) {
    lines.push_back(user.UserName + ":" + user.Password + (user.Enabled ? "" : ":off"));
  }
  return lines;
}

// One row of the table: base is what both sides started from, window and store are what each made
// of it. All the lists use the notation of Accounts, and the two results are compared in order.
struct AccountCase {
  const char* name;
  std::vector<std::string> base, window, store;
  // Where the sides spell a name differently, the window's spelling is expected: "n" against the
  // store's "N" gives "n".
  std::vector<std::string> conflicts;   // names of the accounts in conflict
  std::vector<std::string> windowWins;  // the result with every conflict the window's
  std::vector<std::string> storeWins;   // the result with every conflict the store's
};

class AccountMerge : public ::testing::TestWithParam<AccountCase> {};

// One merge object gives both results, so Result has to follow the choices as they stand at each
// call and not keep an earlier answer.
TEST_P(AccountMerge, GivesTheResultOfEachChoice) {
  const AccountCase& c = GetParam();
  // The arguments go base, window, store. The empty second member gives all three the same default
  // settings, so every conflict here comes from an account.
  ConfigMerge merge({Accounts(c.base), {}}, {Accounts(c.window), {}}, {Accounts(c.store), {}});
  std::vector<std::string> names;
  for (const auto& conflict : merge.Conflicts()) names.push_back(conflict.name);
  EXPECT_EQ(names, c.conflicts);
  // No choice has been made yet: this also pins that a conflict starts out as the window's.
  EXPECT_EQ(Lines(merge.Result().users), c.windowWins);
  // The loop must take each conflict by reference; a copy would leave the merge's own choice
  // unchanged.
  for (auto& conflict : merge.Conflicts()) conflict.choice = Side::Store;
  EXPECT_EQ(Lines(merge.Result().users), c.storeWins);
}

// The expected lists follow the store's order, with the window's additions at the end: base A,
// window A and win, store A and racer give A, racer, win. An account is taken whole from one side,
// so a new password here and a disabling there still conflict. Names match regardless of letter
// case, which makes "n" and "N" one account added twice, while a rename to "ivan2" drops "ivan"
// and appends the new name after the store's "z".
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountMerge,
    ::testing::Values(
        AccountCase{"AddedOnEachSideBothKept",
                    {"A:a"},
                    {"A:a", "win:w"},
                    {"A:a", "racer:r"},
                    {},
                    {"A:a", "racer:r", "win:w"},
                    {"A:a", "racer:r", "win:w"}},
        AccountCase{"RemovedElsewhereStaysRemoved", {"A:a", "x:1"}, {"A:a", "x:1"}, {"A:a"}, {}, {"A:a"}, {"A:a"}},
        AccountCase{"RemovedInTheWindowStaysRemoved", {"A:a", "x:1"}, {"A:a"}, {"A:a", "x:1"}, {}, {"A:a"}, {"A:a"}},
        AccountCase{"ChangedOnOneSideEach",
                    {"A:a", "x:1", "y:1"},
                    {"A:a", "x:2", "y:1"},
                    {"A:a", "x:1", "y:3"},
                    {},
                    {"A:a", "x:2", "y:3"},
                    {"A:a", "x:2", "y:3"}},
        AccountCase{"SameChangeOnBothSides",
                    {"A:a", "x:1"},
                    {"A:a", "x:2"},
                    {"A:a", "x:2"},
                    {},
                    {"A:a", "x:2"},
                    {"A:a", "x:2"}},
        AccountCase{"ChangedDifferentlyIsAConflict",
                    {"A:a", "x:1"},
                    {"A:a", "x:2"},
                    {"A:a", "x:3"},
                    {"x"},
                    {"A:a", "x:2"},
                    {"A:a", "x:3"}},
        AccountCase{"FieldsAreNeverMixed",
                    {"A:a", "x:1"},
                    {"A:a", "x:2"},
                    {"A:a", "x:1:off"},
                    {"x"},
                    {"A:a", "x:2"},
                    {"A:a", "x:1:off"}},
        AccountCase{"ChangedHereRemovedThere", {"A:a", "x:1"}, {"A:a", "x:2"}, {"A:a"}, {"x"}, {"A:a", "x:2"}, {"A:a"}},
        AccountCase{"RemovedHereChangedThere", {"A:a", "x:1"}, {"A:a"}, {"A:a", "x:3"}, {"x"}, {"A:a"}, {"A:a", "x:3"}},
        AccountCase{"AddedOnBothSidesDifferently",
                    {"A:a"},
                    {"A:a", "n:1"},
                    {"A:a", "N:2"},
                    {"n"},
                    {"A:a", "n:1"},
                    {"A:a", "N:2"}},
        AccountCase{"RenameIsRemovalAndAddition",
                    {"A:a", "ivan:1"},
                    {"A:a", "ivan2:1"},
                    {"A:a", "ivan:1", "z:9"},
                    {},
                    {"A:a", "z:9", "ivan2:1"},
                    {"A:a", "z:9", "ivan2:1"}}),
    [](const auto& param) { return std::string(param.param.name); });

// Unlike an account, the settings are not taken as a whole: each is merged by itself, so edits to
// two different ports combine and only a setting changed differently on both sides needs a choice.
TEST(ConfigMerge, SettingsMergeOneByOneAndClientTabIsTheWindows) {
  GeneralSettings base;
  GeneralSettings window = base;
  window.ServerTCPPort = 7001;  // window only
  window.ComputerName = "srv";  // both, differently
  window.ClientTab = false;
  GeneralSettings store = base;
  store.ClientTCPPort = 7002;  // store only
  store.ComputerName = "other";
  store.ClientTab = true;
  ConfigMerge merge({{}, base}, {{}, window}, {{}, store});

  // The ports changed on one side each and ClientTab is left out although the sides differ in it,
  // which leaves ComputerName.
  ASSERT_EQ(merge.Conflicts().size(), 1u);
  const auto& conflict = merge.Conflicts()[0];
  EXPECT_TRUE(conflict.isSetting);
  EXPECT_EQ(conflict.name, "ComputerName");
  // Titles and value texts of a conflict are Windows-1251, hence Ansi around the literals;
  // Describe below gives UTF-8 and is compared with plain ones.
  EXPECT_EQ(conflict.title, Ansi("Адрес сервера Varnel"));
  EXPECT_EQ(conflict.windowText, Ansi("«srv»"));
  EXPECT_EQ(conflict.storeText, Ansi("«other»"));
  std::vector<std::string> changed;
  for (const auto& change : merge.ChangesElsewhere()) changed.push_back(ConfigMerge::Describe(change));
  // The order is the merge's own, not that of the edits: the store's port was assigned before its
  // ComputerName, yet the name is listed first.
  EXPECT_THAT(changed, ::testing::ElementsAre("Адрес сервера Varnel: «LOCALHOST» → «other»",
                                              "Порт подключения к серверу Varnel: 6110 → 7002"));
  changed.clear();
  for (const auto& change : merge.OwnEdits()) changed.push_back(ConfigMerge::Describe(change));
  // The page on view is no edit of the configuration.
  EXPECT_THAT(changed, ::testing::ElementsAre("Адрес сервера Varnel: «LOCALHOST» → «srv»",
                                              "Прослушивать порт TCP/IP: 6110 → 7001"));

  // Built from the base by hand: a port from each side, and the conflicting name from the window,
  // the initial choice.
  GeneralSettings expected = base;
  expected.ServerTCPPort = 7001;
  expected.ClientTCPPort = 7002;
  expected.ComputerName = "srv";
  expected.ClientTab = false;
  EXPECT_EQ(merge.Result().settings, expected);
  // Only the name follows the choice. ClientTab stays false, the window's value, even with the
  // conflict settled for the store.
  merge.Conflicts()[0].choice = Side::Store;
  expected.ComputerName = "other";
  EXPECT_EQ(merge.Result().settings, expected);
}

// Base, window and store each differ over "x": the window gives it a new password, the store
// disables it. The store also drops "gone" and adds "new", which the window never touched.
TEST(ConfigMerge, ListsWhatChangedElsewhereAndWhatEachSideDid) {
  ConfigMerge merge({Accounts({"A:a", "gone:1", "x:1"}), {}}, {Accounts({"A:a", "gone:1", "x:2"}), {}},
                    {Accounts({"A:a", "x:1:off", "new:1"}), {}});
  std::vector<std::string> changed;
  for (const auto& change : merge.ChangesElsewhere()) changed.push_back(ConfigMerge::Describe(change));
  // Accounts the store still holds come first, in its order, and removed ones last. "x" is listed
  // although the window edited it too, since this list compares the store with the base.
  EXPECT_THAT(changed, ::testing::ElementsAre("Учетная запись «x» изменена", "Учетная запись «new» добавлена",
                                              "Учетная запись «gone» удалена"));
  // Field by field, with the values of each side.
  std::vector<std::string> lines;
  // The password is absent because the store kept the base's "1"; the window's "2" plays no part
  // in this list.
  for (const FieldLine& line : merge.ChangesElsewhere()[0].words.lines) lines.push_back(FieldLineUtf8(line));
  EXPECT_THAT(lines, ::testing::ElementsAre("Обслуживание пользователя разрешено: да → нет"));
  ASSERT_EQ(merge.OwnEdits().size(), 1u);
  EXPECT_EQ(merge.OwnEdits()[0].words.title, Ansi("Учетная запись «x» изменена"));
  ASSERT_EQ(merge.Conflicts().size(), 1u);
  // A conflict shows the fields in which the two sides differ. A password appears only as changed
  // or as before, not by its value, so the text can be put on screen.
  EXPECT_EQ(merge.Conflicts()[0].windowText,
            Ansi("Пароль пользователя: изменен\nОбслуживание пользователя разрешено: да"));
  EXPECT_EQ(merge.Conflicts()[0].storeText,
            Ansi("Пароль пользователя: прежний\nОбслуживание пользователя разрешено: нет"));
}

// The second merge stands for a retry after the store moved again, from 3 to 4, while the base and
// the window's edits stayed the same.
TEST(ConfigMerge, ASecondRoundKeepsTheChoicesOfTheFirst) {
  const auto base = Accounts({"A:a", "x:1", "y:1"});
  ConfigMerge first({base, {}}, {Accounts({"A:a", "x:2", "y:2"}), {}}, {Accounts({"A:a", "x:3", "y:3"}), {}});
  ASSERT_EQ(first.Conflicts().size(), 2u);
  // Only the second conflict leaves its initial choice, so the checks below tell a carried choice
  // from a default one.
  first.Conflicts()[1].choice = Side::Store;
  ConfigMerge second({base, {}}, {Accounts({"A:a", "x:2", "y:2"}), {}}, {Accounts({"A:a", "x:4", "y:4"}), {}});
  second.KeepChoices(first);
  EXPECT_EQ(second.Conflicts()[0].choice, Side::Window);
  EXPECT_EQ(second.Conflicts()[1].choice, Side::Store);
}

// The revision read with the configuration is the ticket for the write: it is handed back, and a
// store that has moved past it refuses.
TEST(ConfigMerge, SaveAtARevisionWritesOnlyWhileTheStoreHoldsIt) {
  TempRoot temp;
  const auto store = OpenSystemStore(temp.Root());
  TUserListClass users;
  users.AddUser(Account("Administrator"));
  // A store nobody has written to loads as revision 0, and the first write makes it 1.
  const StoredConfiguration loaded = LoadStoredConfiguration(*store);
  EXPECT_EQ(loaded.revision, 0u);
  const auto saved = SaveConfigurationAt(*store, loaded.revision, users, GeneralSettings{}, ChangeSourceOf("window"));
  ASSERT_EQ(saved.result, WriteResult::Written);
  ASSERT_EQ(saved.revision, 1u);
  const std::string before = LoadStoredConfiguration(*store).snapshot.users[0].Password;
  // The late attempt has to carry a real difference; with the same accounts, a write that wrongly
  // went through would leave nothing to see.
  users.GetUser(0).Password = "other";
  // A writer that loaded revision 0 is too late now: nothing is written.
  EXPECT_EQ(SaveConfigurationAt(*store, 0, users, GeneralSettings{}, ChangeSourceOf("window")).result,
            WriteResult::StoreMoved);
  // Revision and contents are both checked: the number alone would miss accounts overwritten
  // without a new revision.
  const StoredConfiguration now = LoadStoredConfiguration(*store);
  EXPECT_EQ(now.revision, 1u);
  EXPECT_EQ(now.snapshot.users[0].Password, before);
}

}  // namespace
