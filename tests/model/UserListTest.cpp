/*
 * Checks how TUserListClass loads accounts from the registry-like store and saves them back,
 * including damaged values, refused keys, failed writes and processes killed in the middle of a
 * save. An account is one encoded password under UsersKey, named after the user, plus values under
 * UsersInfoKey named user$Type, $Addr, $FIO, $Reps and $Enab. A load lists the names in the first
 * key, looks up their attributes in the second, and appends an Administrator when none is listed.
 * A save replaces the contents of both keys as one unit, so a failure leaves the earlier accounts.
 * Most tests write through the fixture's store and compare the rows that Describe makes, in the
 * order name, full name, password, role, addresses, reports and enabled flag.
 */
#include "model/UserList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "ChildProcess.h"
#include "FaultyRegistry.h"
#include "SaveSets.h"
#include "StoreJournal.h"
#include "TempRoot.h"
#include "UserListFixture.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "model/PasswordCipher.h"
#include "platform/PlatformServices.h"
#include "support/ErrorOf.h"

namespace {

// The load on an empty store creates the settings key but not the users key, so the Administrator
// seen here exists only in the loaded list until a save.
TEST_F(UserListTest, FirstStartGivesTheAdministratorAndCreatesTheSettingsKey) {
  EXPECT_EQ(LoadAll(), std::vector<std::string>{"Administrator|Administrator||0|||on"});
  EXPECT_TRUE(store->OpenKeyReadOnly(SettingsKey));
  EXPECT_FALSE(store->OpenKeyReadOnly(UsersKey));
}

// An Administrator without a password value still takes its stored role and full name, whatever
// the letter case of the value names. Its password is empty, and it follows the accounts that were
// listed.
TEST_F(UserListTest, AdministratorIsAppendedLastWhenMissingAndReadsItsAttributes) {
  StoreUser("ivan", "pw1");
  store->WriteInteger(Key(UsersInfoKey), "Administrator$Type", 3);
  store->WriteString(Key(UsersInfoKey), "administrator$FIO", "Boss");
  EXPECT_EQ(LoadAll(), (std::vector<std::string>{"ivan|ivan|pw1|0|||on", "Administrator|Boss||3|||on"}));
}

// A listed Administrator in another spelling prevents the appended one, hence the count of 1, and
// keeps the spelling it was stored with.
TEST_F(UserListTest, AdministratorInOtherLetterCaseCounts) {
  for (const char* name : {"administrator", "ADMINISTRATOR"}) {
    TempRoot root;
    auto s = OpenSystemStore(root.Root());
    s->WriteString(*s->OpenKey(UsersKey), name, EncodePassword(name, "x"));
    TUserListClass users;
    users.LoadFromRegistry(*s);
    ASSERT_EQ(users.Count(), 1) << name;
    EXPECT_EQ(users.GetUser(0).UserName, name);
    EXPECT_EQ(users.GetUser(0).Password, "x");
  }
}

// The Administrator stands third and must stay there, since only a missing one is put last. Roles
// the form does not offer, 77 and -1, come back unchanged. The empty full name of "zeta" also
// stays empty: the name replaces it only when the value is missing, not when it is stored empty.
TEST_F(UserListTest, SaveThenLoadGivesTheSameAccountsInOrder) {
  TUserListClass users;
  users.AddUser(Ansi("Пётр"), 1, Ansi("пароль"), "192.168.1.1=pc;DENY", Ansi("Пётр Петров"), "1.2;1.3;", true);
  users.AddUser("zeta", 77, "", "", "", "NoAccess", false);
  users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
  users.AddUser("alpha", -1, std::string("a\0b", 3).substr(0, 1), "", "A", "", true);
  ASSERT_TRUE(users.SaveToRegistry(*store));
  const auto expected = Describe(users);
  EXPECT_EQ(LoadAll(), expected);
  // A second save from the loaded list writes the same again.
  TUserListClass loaded;
  loaded.LoadFromRegistry(*store);
  ASSERT_TRUE(loaded.SaveToRegistry(*store));
  EXPECT_EQ(LoadAll(), expected);
}

// Enough accounts that their values' look-up keys collide in the load's table and probe past
// each other: each account still gets its own values, and a name that is the prefix of another
// ("u1" of "u10") does not take the longer one's.
TEST_F(UserListTest, ManyAccountsEachGetTheirOwnValues) {
  // The data differ by number so that a mix-up shows: account 10 is "u10" with role 2, password
  // "p10" and enabled, while account 9 has role 1 and is disabled because 9 divides by 3.
  TUserListClass users;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    users.AddUser("u" + n, i % 4, "p" + n, "10.0.0." + n, "F" + n, "r" + n, i % 3 != 0);
  }
  // Listed here so that the load appends nothing and the two descriptions can be equal.
  users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
  ASSERT_TRUE(users.SaveToRegistry(*store));
  EXPECT_EQ(LoadAll(), Describe(users));
}

// Pins the stored form itself, which a round trip through save and load could not do: the same
// mistake on both sides would cancel out there.
TEST_F(UserListTest, StoredLayoutIsWhatTheServerReads) {
  TUserListClass users;
  users.AddUser("ivan", 2, "pw", "a", "", "1.2;", false);
  users.SaveToRegistry(*store);
  const auto info = *store->OpenKeyReadOnly(UsersInfoKey);
  // The names come back in the order they were written, so this fixes the order of the writes as
  // well as the suffixes.
  EXPECT_EQ(store->GetValueNames(info),
            (std::vector<std::string>{"ivan$Type", "ivan$Addr", "ivan$FIO", "ivan$Reps", "ivan$Enab"}));
  EXPECT_EQ(store->ReadValue(info, "ivan$Type")->type, RegType::DWord);
  // An empty text is stored as its terminating zero byte, not as a value without data.
  EXPECT_EQ(store->ReadValue(info, "ivan$FIO")->data, std::string("\0", 1));
  EXPECT_EQ(store->ReadInteger(info, "ivan$Enab"), 0);
  EXPECT_EQ(store->ReadString(*store->OpenKeyReadOnly(UsersKey), "ivan"), EncodePassword("ivan", "pw"));
}

// A flag of 5 loads as enabled and is saved again as 1, so a load followed by a save normalises
// it. The expandable text keeps its percent signs: no variable is replaced.
TEST_F(UserListTest, LoadTakesAnyNonZeroEnabledAndMissingValuesAsDefaults) {
  StoreUser("ivan", "");
  store->WriteInteger(Key(UsersInfoKey), "ivan$Enab", 5);
  store->WriteValue(Key(UsersInfoKey), "ivan$Addr", RegValue{RegType::ExpandString, std::string("%X%\0", 4)});
  TUserListClass users;
  users.LoadFromRegistry(*store);
  EXPECT_TRUE(users.GetUser(0).Enabled);
  EXPECT_EQ(users.GetUser(0).AddrList, "%X%");
  EXPECT_EQ(users.GetUser(0).FullName, "ivan");
  users.SaveToRegistry(*store);
  EXPECT_EQ(store->ReadInteger(*store->OpenKeyReadOnly(UsersInfoKey), "ivan$Enab"), 1);
}

// Only the users key is created here. The missing info key is no error: the full name falls back
// to the user name, the role to 0, and the account is enabled.
TEST_F(UserListTest, WithoutTheInfoKeyEveryoneGetsTheDefaults) {
  StoreUser("ivan", "p");
  EXPECT_EQ(LoadAll(), (std::vector<std::string>{"ivan|ivan|p|0|||on", "Administrator|Administrator||0|||on"}));
}

// A registry key can hold one value with an empty name. It is skipped, though an account could not
// be saved under such a name either.
TEST_F(UserListTest, TheKeysUnnamedValueIsNoAccount) {
  store->WriteString(Key(UsersKey), "", "0011");
  StoreUser("ivan", "p");
  EXPECT_EQ(LoadAll(), (std::vector<std::string>{"ivan|ivan|p|0|||on", "Administrator|Administrator||0|||on"}));
}

// An error ends the load but does not empty the list: accounts completed before it stay. The
// failing account is not added, and neither is the Administrator, because that step comes after
// the listed names.
TEST_F(UserListTest, AValueOfTheWrongTypeEndsTheLoadNamingIt) {
  StoreUser("first", "");
  StoreUser("second", "");
  store->WriteString(Key(UsersInfoKey), "second$Type", "2");
  TUserListClass users;
  try {
    users.LoadFromRegistry(*store);
    FAIL() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.Message(), "Invalid data type for 'second$Type'");
  }
  ASSERT_EQ(users.Count(), 1);
  EXPECT_EQ(users.GetUser(0).UserName, "first");
}

// Every way the two keys can hold accounts, and what the load makes of it: the accounts read
// (up to an error) and the error's message. Values are written as any program could have.
TEST_F(UserListTest, EveryStoredCaseLoadsAsTheTableSays) {
  // Builds the number with its lowest byte first. With bytes = 2, 0x0102 becomes the bytes 02 01,
  // which the load must read as 258.
  const auto dword = [](std::uint32_t v, std::size_t bytes = 4) {
    std::string data;
    for (std::size_t i = 0; i < bytes; ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
    return RegValue{RegType::DWord, data};
  };
  const auto sz = [](std::string text, RegType type = RegType::String) { return RegValue{type, text}; };
  // The password is encoded together with its user name, so each entry must pass the same name it
  // is stored under.
  const auto password = [](std::string_view name, std::string_view pw) {
    return RegValue{RegType::String, EncodePassword(name, pw) + '\0'};
  };
  using Values = std::vector<std::pair<std::string, RegValue>>;
  // One stored state and its outcome. When an error is expected, the loaded rows are the accounts
  // finished before it.
  struct Case {
    const char* what;
    Values users;  // in creation order
    Values info;
    std::vector<std::string> loaded;
    std::string error = {};  // none
  };
  const std::string adminRow = "Administrator|Administrator||0|||on";
  // Some cases depend on exact name matching. A user called "ivan$Type" takes its role from
  // "ivan$Type$Type", while "ivan" has no role value in the info key and gets 0. An error names
  // the value as the load asked for it: the user "Second" gives "Second$Type" although
  // "SECOND$type" is stored. A role of 0xFFFFFFFF is read as signed and gives -1. A role may have
  // fewer than four bytes, but eight bytes are an error, with a different message from a wrong
  // type.
  const std::vector<Case> cases = {
      {"every value present",
       {{"ivan", password("ivan", "pw")}},
       {{"ivan$Type", dword(2)},
        {"ivan$Addr", sz("10.0.0.1=pc;DENY\0")},
        {"ivan$FIO", sz("Ivan I\0")},
        {"ivan$Reps", sz("1.2;\0")},
        {"ivan$Enab", dword(0)}},
       {"ivan|Ivan I|pw|2|10.0.0.1=pc;DENY|1.2;|off", adminRow}},
      {"missing values take their defaults",
       {{"ivan", password("ivan", "")}, {"Administrator", password("Administrator", "a")}},
       {{"ivan$Reps", sz("NoAccess\0")}},
       {"ivan|ivan||0||NoAccess|on", "Administrator|Administrator|a|0|||on"}},
      {"values stored in the order of another program",
       {{"b", password("b", "1")}, {"a", password("a", "2")}},
       {{"a$Enab", dword(0)}, {"b$FIO", sz("Bee\0")}, {"a$Type", dword(3)}, {"b$Type", dword(1)}},
       {"b|Bee|1|1|||on", "a|a|2|3|||off", adminRow}},
      {"names in other letter case, Latin and Cyrillic",
       {{"Ivan", password("Ivan", "x")}, {Ansi("Пётр"), password(Ansi("Пётр"), "y")}},
       {{"IVAN$fio", sz("Big\0")}, {Ansi("пЁТР$TYPE"), dword(1)}, {"ivan$ENAB", dword(0)}},
       {"Ivan|Big|x|0|||off", cp1251::ToUtf8(Ansi("Пётр")) + "|" + cp1251::ToUtf8(Ansi("Пётр")) + "|y|1|||on",
        adminRow}},
      {"values of other users and stray values are not taken",
       {{"ivan", password("ivan", "")}, {"ivan$Type", password("ivan$Type", "")}},
       {{"ivanov$Type", dword(3)},
        {"iva$FIO", sz("No\0")},
        {"ivan$TypeX", dword(9)},
        {"ivan$Type$Type", dword(2)},
        {"nobody$FIO", sz("Nobody\0")},
        {"ivan", sz("plain\0")}},
       {"ivan|ivan||0|||on", "ivan$Type|ivan$Type||2|||on", adminRow}},
      {"the Administrator in capitals is not appended again",
       {{"ADMINISTRATOR", password("ADMINISTRATOR", "s")}},
       {{"Administrator$Type", dword(1)}},
       {"ADMINISTRATOR|ADMINISTRATOR|s|1|||on"}},
      {"a missing Administrator is appended last and reads its values",
       {{"ivan", password("ivan", "")}},
       {{"administrator$FIO", sz("Boss\0")}, {"ADMINISTRATOR$Enab", dword(0)}},
       {"ivan|ivan||0|||on", "Administrator|Boss||0|||off"}},
      {"the unnamed value is no account",
       {{"", sz("0011\0")}, {"ivan", password("ivan", "p")}},
       {{"$FIO", sz("Empty\0")}},
       {"ivan|ivan|p|0|||on", adminRow}},
      {"texts end at their first zero byte, expandable texts are taken literally",
       {{"ivan", password("ivan", "p")}},
       {{"ivan$Addr", sz(std::string("a\0b", 3))},
        {"ivan$FIO", sz("%NAME%\0", RegType::ExpandString)},
        {"ivan$Reps", sz("")}},
       {"ivan|%NAME%|p|0|a||on", adminRow}},
      {"numbers shorter than four bytes and any non-zero enabled flag",
       {{"ivan", password("ivan", "")}},
       {{"ivan$Type", dword(0x0102, 2)}, {"ivan$Enab", dword(5)}},
       {"ivan|ivan||258|||on", adminRow}},
      {"a negative role",
       {{"ivan", password("ivan", "")}},
       {{"ivan$Type", dword(0xFFFFFFFF)}},
       {"ivan|ivan||-1|||on", adminRow}},
      {"a password that is not a text",
       {{"first", password("first", "")}, {"second", dword(1)}},
       {},
       {"first|first||0|||on"},
       "Invalid data type for 'second'"},
      {"a role that is a text, named as the list spells the user",
       {{"first", password("first", "")}, {"Second", password("Second", "")}},
       {{"SECOND$type", sz("2\0")}},
       {"first|first||0|||on"},
       "Invalid data type for 'Second$Type'"},
      {"a role longer than four bytes",
       {{"ivan", password("ivan", "")}},
       {{"ivan$Type", RegValue{RegType::DWord, std::string(8, '\1')}}},
       {},
       "Failed to get data for 'ivan$Type'"},
      {"a role of binary type",
       {{"ivan", password("ivan", "")}},
       {{"ivan$Type", RegValue{RegType::Binary, std::string(4, '\1')}}},
       {},
       "Invalid data type for 'ivan$Type'"},
      {"an address list that is a number, after a good role",
       {{"ivan", password("ivan", "")}},
       {{"ivan$Type", dword(1)}, {"ivan$Addr", dword(1)}},
       {},
       "Invalid data type for 'ivan$Addr'"},
      {"an enabled flag that is a text",
       {{"ivan", password("ivan", "")}},
       {{"ivan$FIO", sz("x\0")}, {"ivan$Enab", sz("1\0")}},
       {},
       "Invalid data type for 'ivan$Enab'"},
      {"a missing Administrator's bad value fails after everyone else",
       {{"ivan", password("ivan", "")}},
       {{"Administrator$Reps", dword(1)}},
       {"ivan|ivan||0|||on"},
       "Invalid data type for 'Administrator$Reps'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new root for each case, so values from one row of the table cannot reach the next.
    TempRoot root;
    auto s = OpenSystemStore(root.Root());
    const RegKey users = *s->OpenKey(UsersKey);
    const RegKey info = *s->OpenKey(UsersInfoKey);
    // Written one by one in table order, because the load returns accounts in the order their
    // password values were created.
    for (const auto& [name, value] : c.users) s->WriteValue(users, name, value);
    for (const auto& [name, value] : c.info) s->WriteValue(info, name, value);
    TUserListClass loaded;
    // The list is declared outside the call so that it can still be examined after an error has
    // ended the load.
    EXPECT_EQ(ErrorOf([&] { loaded.LoadFromRegistry(*s); }), c.error);
    EXPECT_EQ(Describe(loaded), c.loaded);
  }
}

// The refused settings key only turns the result to false. The count of 2 is "ivan" plus the
// appended Administrator, so callers must not take false to mean an empty list.
TEST_F(UserListTest, LoadReportsASettingsKeyThatCannotBeOpenedButReadsTheUsers) {
  StoreUser("ivan", "p");
  FaultyRegistry faulty(*store);
  faulty.refusedKey = SettingsKey;
  TUserListClass users;
  EXPECT_FALSE(users.LoadFromRegistry(faulty));
  EXPECT_EQ(users.Count(), 2);
}

// Old accounts, stray values and subkeys all go. What remains is the new account: one value in the
// users key and its five attributes in the other.
TEST_F(UserListTest, SaveReplacesEverythingInTheKeys) {
  StoreUser("old", "p");
  store->WriteString(*store->OpenKey(std::string(UsersKey) + "\\Sub"), "x", "y");
  store->WriteString(Key(UsersInfoKey), "stray", "y");
  TUserListClass users;
  users.AddUser("new", 0, "", "", "new", "", true);
  users.SaveToRegistry(*store);
  EXPECT_EQ(store->GetValueNames(*store->OpenKeyReadOnly(UsersKey)), std::vector<std::string>{"new"});
  EXPECT_FALSE(store->OpenKeyReadOnly(std::string(UsersKey) + "\\Sub"));
  EXPECT_EQ(store->GetValueNames(*store->OpenKeyReadOnly(UsersInfoKey)).size(), 5u);
}

// The keys themselves survive the save, since both can still be opened; only their contents are
// gone. The next load then supplies the Administrator again.
TEST_F(UserListTest, SavingAnEmptyListLeavesBothKeysEmpty) {
  StoreUser("ivan", "p");
  TUserListClass users;
  ASSERT_TRUE(users.SaveToRegistry(*store));
  EXPECT_TRUE(store->GetValueNames(*store->OpenKeyReadOnly(UsersKey)).empty());
  EXPECT_TRUE(store->GetValueNames(*store->OpenKeyReadOnly(UsersInfoKey)).empty());
  EXPECT_EQ(LoadAll(), std::vector<std::string>{"Administrator|Administrator||0|||on"});
}

// Value names ignore letter case, so the second account writes over the values of the first. The
// value keeps the name it was created with, which is why the result is spelled "Ivan" but holds
// the data of "IVAN". The password saved for one spelling is still readable under the other.
TEST_F(UserListTest, NamesDifferingInCaseEndAsOneAccountWithTheLaterData) {
  TUserListClass users;
  users.AddUser("Ivan", 1, "first", "", "First", "", true);
  users.AddUser("IVAN", 2, "second", "", "Second", "", true);
  users.SaveToRegistry(*store);
  EXPECT_EQ(LoadAll(), (std::vector<std::string>{"Ivan|Second|second|2|||on", "Administrator|Administrator||0|||on"}));
}

// Being unable to open a key is reported by false, unlike a failed write, which throws.
TEST_F(UserListTest, SaveRefusedWhenTheKeysCannotBePrepared) {
  StoreUser("ivan", "p");
  TUserListClass users;
  users.AddUser("new", 0, "", "", "", "", true);
  // Each key is refused in turn. No value may be written in either case, and the old account must
  // still be there after both attempts.
  for (const std::string_view refused : {UsersInfoKey, UsersKey}) {
    FaultyRegistry faulty(*store);
    faulty.refusedKey = refused;
    EXPECT_FALSE(users.SaveToRegistry(faulty));
    EXPECT_EQ(faulty.writes, 0);
  }
  EXPECT_EQ(LoadAll()[0], "ivan|ivan|p|0|||on");
}

// The save clears the old values before it writes the new ones, so a failure must bring back what
// was cleared as well as undo what was written.
TEST_F(UserListTest, AFailedWriteLeavesExactlyTheOldAccounts) {
  TUserListClass old;
  old.AddUser("ivan", 1, "p1", "a", "Ivan", "1.2;", true);
  old.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
  old.SaveToRegistry(*store);
  const auto before = LoadAll();

  TUserListClass changed;
  changed.AddUser("petr", 2, "p2", "", "Petr", "", false);
  changed.AddUser("Administrator", 0, "new", "", "Administrator", "", true);
  // Writes are counted from 0. Two accounts of six values each, a password and five attributes,
  // make writes 0 to 11. The chosen ones are the first two, the last of the first account (5), the
  // first of the second (6) and the very last (11).
  for (const int failing : {0, 1, 5, 6, 11}) {
    FaultyRegistry faulty(*store);
    faulty.failingWrite = failing;
    EXPECT_THROW(changed.SaveToRegistry(faulty), AppError) << failing;
    EXPECT_EQ(LoadAll(), before) << "failing write " << failing;
  }
}

// The bad account comes second, after a valid one, so the save has to undo "ok" too. The empty
// name is refused because the load would skip it as the key's unnamed value.
TEST_F(UserListTest, AnEmptyUserNameFailsTheSaveAndKeepsTheOldAccounts) {
  StoreUser("ivan", "p");
  const auto before = LoadAll();
  TUserListClass users;
  users.AddUser("ok", 0, "", "", "", "", true);
  users.AddUser("", 0, "pw", "", "", "", true);
  EXPECT_THROW(users.SaveToRegistry(*store), AppError);
  EXPECT_EQ(LoadAll(), before);
}

TEST_F(UserListTest, ListOperationsWorkOnTheItemsThemselves) {
  TUserListClass users;
  EXPECT_EQ(users.AddUser("a", 0, "", "", "", "", true), 0);
  EXPECT_EQ(users.AddUser(Ansi("Ёжик"), 0, "", "", "", "", true), 1);
  EXPECT_EQ(users.AddUser("c", 0, "", "", "", "", true), 2);
  EXPECT_EQ(users.FindUser(Ansi("ЁЖИК")), &users.GetUser(1));
  EXPECT_EQ(users.FindUser("missing"), nullptr);
  // GetUser returns a reference to the list's own item, so this assignment is what the save below
  // stores.
  users.GetUser(0).Password = "changed";
  // Deleting moves the later accounts down: "c" goes from index 2 to 1, and index 2 is then out of
  // range.
  users.DeleteUser(1);
  ASSERT_EQ(users.Count(), 2);
  EXPECT_EQ(users.GetUser(1).UserName, "c");
  EXPECT_THROW(users.GetUser(2), AppError);
  EXPECT_THROW(users.DeleteUser(-1), AppError);
  users.SaveToRegistry(*store);
  EXPECT_EQ(LoadAll()[0], "a||changed|0|||on");
}

// The store is shared with a process that is killed at random moments while it saves one set
// of accounts after another: whenever it dies, the next load finds exactly one whole set, the one
// the store held before or the one being saved. Each process saves first the set the store does
// not hold, so that every save changes every account.
TEST_F(UserListTest, AProcessKilledWhileSavingLeavesOneWholeSetOfAccounts) {
  constexpr int kAccounts = 1000;
  TUserListClass old;
  FillSaveSet(old, 'O', kAccounts);
  ASSERT_TRUE(old.SaveToRegistry(*store));
  // Closes this process's connection, so that the store is opened again only through held(), after
  // the child has been killed.
  store.reset();
  const auto arguments = [&](char held) {
    return std::vector<std::string>{temp.Dir().string(), std::to_string(kAccounts), std::string(1, held)};
  };
  // The starting set 'O' is followed by 'A'; from then on 'A' and 'B' take turns.
  const auto other = [](char held) { return held == 'A' ? 'B' : 'A'; };
  // The set the store holds when opened again (recovering what a killed process left), or 0.
  TUserListClass users;
  const auto held = [&] {
    auto reopened = OpenSystemStore(temp.Root());
    users.LoadFromRegistry(*reopened);
    return WhichSaveSet(users, kAccounts);
  };

  // How long one save takes, so that the kills fall within the first two saves.
  std::chrono::steady_clock::duration oneSave{};
  {
    ChildProcess child(USER_SAVE_CHILD, arguments('O'));
    ASSERT_EQ(child.ReadLine(), "saving");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(child.ReadLine(), "saved");
    oneSave = std::chrono::steady_clock::now() - start;
    child.Kill();
  }
  // The child may have begun another save before it was killed, so either new set is right here.
  // 'O' would mean that the save it reported is lost.
  char before = held();
  ASSERT_TRUE(before == 'A' || before == 'B') << users.Count() << " accounts";

  const unsigned seed = std::random_device()();
  // Shown with a failure so that the same delays can be drawn again; the exact point of each kill
  // still depends on the machine.
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  // Delays run from 0 to twice the measured time, in microseconds: if a save took 40 ms, a kill
  // comes between 0 and 80000 after the child reports that it is saving.
  std::uniform_int_distribution<long long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(oneSave).count() * 2);
  int keptOld = 0;
  int tookNew = 0;
  std::map<std::string, int> left;  // what the kills left to recover
  for (int kill = 0; kill < USER_SAVE_KILLS; ++kill) {
    {
      ChildProcess child(USER_SAVE_CHILD, arguments(before));
      ASSERT_EQ(child.ReadLine(), "saving");
      // Random delays alone might all end before a save lands, and then the outcome with the new
      // set would go untested.
      if (kill == 0) {
        // Once at a known moment: right after a save landed, early in the next one.
        ASSERT_EQ(child.ReadLine(), "saved");
      } else {
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      }
      ASSERT_TRUE(child.Kill()) << "kill " << kill;
    }
    // Must come before held(), because opening the store recovers the journal and the evidence
    // would be gone.
    if (const std::string journal = LeftJournal(temp.Root()); !journal.empty()) ++left[journal];
    const char after = held();
    // A mixture of two sets, or an incomplete one, gives 0 from held() and so matches neither
    // letter.
    ASSERT_TRUE(after == before || after == other(before))
        << "kill " << kill << ": " << users.Count() << " accounts, not the set held before (" << before
        << ") nor the one saved";
    ++(after == before ? keptOld : tookNew);
    // The next child must be told the set actually found. Told the wrong one, it would first save
    // the set already stored, and a partly finished save could not be seen.
    before = after;
  }
  // The kill after a landed save found the set saved.
  EXPECT_GT(tookNew, 0);
  std::cout << USER_SAVE_KILLS << " kills, one save "
            << std::chrono::duration_cast<std::chrono::milliseconds>(oneSave).count()
            << " ms; the store then held the set before " << keptOld << " times, the set saved " << tookNew
            << " times\n";
  for (const auto& [journal, count] : left) std::cout << "  left " << journal << ": " << count << "\n";
}

}  // namespace
