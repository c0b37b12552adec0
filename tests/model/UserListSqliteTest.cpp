// The user list on the SQLite store: what another program may have written into its tables, its
// reference checks, and its write lock held by another process.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

#include "UserListFixture.h"
#include "ChildProcess.h"
#include "FaultyRegistry.h"
#include "support/ErrorOf.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "platform/SqliteRegistry.h"

namespace {

// Another program may have stored a name whose look-up key is not its ANSI capitals: the load
// looks every value up by the capitals of the name it lists, so such a value is not found.
TEST_F(UserListTest, AValueWhoseStoredLookupKeyDiffersIsNotFoundByItsName) {
  const RegKey users = Key(UsersKey);
  const RegKey info = Key(UsersInfoKey);
  store->WriteString(info, "ivan$FIO", "Ivan");
  store->WriteInteger(info, "petr$Type", 2);
  store.reset();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((temp.Dir() / "HKLM.sqlite").c_str(), &db), SQLITE_OK);
    const std::string sql =
        "INSERT INTO registry_value (key, name, fold, type, data) VALUES "
        "(" + std::to_string(users.id) + ", CAST('ivan' AS BLOB), CAST('ivan' AS BLOB), 1, CAST('zz' AS BLOB)), "
        "(" + std::to_string(users.id) + ", CAST('petr' AS BLOB), CAST('PETR' AS BLOB), 1, CAST('' AS BLOB)), "
        "(" + std::to_string(info.id) + ", CAST('petr$FIO' AS BLOB), CAST('petr$fio' AS BLOB), 1, CAST('Petr' AS BLOB))";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  store = OpenMachineStore(temp.Root());
  EXPECT_EQ(LoadAll(), (std::vector<std::string>{"ivan|Ivan||0|||on", "petr|petr||2|||on", "Administrator|Administrator||0|||on"}));
}

// The save skips the store's row-by-row reference checks: afterwards no value or key refers to
// a key that is gone, and the store checks references again, whether the save succeeded or not.
TEST_F(UserListTest, SaveLeavesNoDanglingReferenceAndTheChecksOnAgain) {
  StoreUser("old", "p");
  store->WriteString(*store->OpenKey(std::string(UsersKey) + "\\Sub\\Deeper"), "x", "y");
  store->WriteString(*store->OpenKey(std::string(UsersInfoKey) + "\\Sub"), "x", "y");
  TUserListClass users;
  users.AddUser("new", 0, "pw", "", "New", "", true);
  const auto danglingReferences = [&] {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((temp.Dir() / "HKLM.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA foreign_key_check", -1, &check, nullptr);
    int rows = 0;
    while (sqlite3_step(check) == SQLITE_ROW) ++rows;
    sqlite3_finalize(check);
    sqlite3_close(db);
    return rows;
  };
  for (const int failingWrite : {-1, 3}) {
    SCOPED_TRACE(failingWrite);
    FaultyRegistry faulty(*store);
    faulty.failingWrite = failingWrite;
    if (failingWrite < 0) {
      EXPECT_TRUE(users.SaveToRegistry(faulty));
    } else {
      EXPECT_THROW(users.SaveToRegistry(faulty), AppError);
    }
    EXPECT_EQ(danglingReferences(), 0);
    EXPECT_EQ(ErrorOf([&] { store->WriteString(RegKey{424242, true}, "x", "y"); }), "Failed to set data for 'x'");
  }
  EXPECT_EQ(LoadAll()[0], "new|New|pw|0|||on");
  EXPECT_FALSE(store->OpenKeyReadOnly(std::string(UsersKey) + "\\Sub"));
}

// Another program holds the store's write lock (its transaction open, a change not committed):
// the start-up's reads go on at once and see the last committed state.
TEST_F(UserListTest, LoadingWhileAnotherProcessHoldsTheWriteLockSucceedsAtOnce) {
  TUserListClass saved;
  saved.AddUser(AdministratorName, 0, "Secret1", "", "Boss", "", true);
  saved.AddUser("ivan", 1, "pw", "", "Ivan", "1.2;", true);
  ASSERT_TRUE(saved.SaveToRegistry(*store));
  GeneralSettings settings;
  settings.ServerTCPPort = 8123;
  ASSERT_TRUE(SaveGeneralSettings(*store, settings));
  store.reset();

  ChildOptions options;
  options.inputPipe = true;
  ChildProcess child(USER_SAVE_CHILD, {temp.Dir().string(), "hold"}, options);
  ASSERT_EQ(child.ReadLine(), "holding");

  // Waiting for the lock would take the whole wait and then fail as busy.
  constexpr auto kBusyWait = std::chrono::seconds(5);
  const auto start = std::chrono::steady_clock::now();
  std::string error = ErrorOf([&] {
    auto reader = OpenMachineStore(temp.Root(), kBusyWait);
    TUserListClass users;
    EXPECT_TRUE(users.LoadFromRegistry(*reader));
    EXPECT_EQ(Describe(users), (std::vector<std::string>{"Administrator|Boss|Secret1|0|||on", "ivan|Ivan|pw|1||1.2;|on"}));
    const auto loaded = LoadGeneralSettings(*reader);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->ServerTCPPort, 8123);
  });
  const auto took = std::chrono::steady_clock::now() - start;
  child.CloseInput();
  const int exitCode = child.Wait();
  EXPECT_EQ(cp1251::ToUtf8(error), "");
  EXPECT_LT(took, kBusyWait / 2);
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
