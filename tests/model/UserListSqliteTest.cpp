// The user list on the SQLite store: what another program may have written into its tables, its
// reference checks, and its write lock held by another process.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "ChildProcess.h"
#include "FaultyRegistry.h"
#include "UserListFixture.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ErrorOf.h"

namespace {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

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
        "(" +
        std::to_string(users.id) +
        ", CAST('ivan' AS BLOB), CAST('ivan' AS BLOB), 1, CAST('zz' AS BLOB)), "
        "(" +
        std::to_string(users.id) +
        ", CAST('petr' AS BLOB), CAST('PETR' AS BLOB), 1, CAST('' AS BLOB)), "
        "(" +
        std::to_string(info.id) + ", CAST('petr$FIO' AS BLOB), CAST('petr$fio' AS BLOB), 1, CAST('Petr' AS BLOB))";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  store = OpenMachineStore(temp.Root());
  EXPECT_EQ(LoadAll(), (std::vector<std::string>{"ivan|Ivan||0|||on", "petr|petr||2|||on",
                                                 "Administrator|Administrator||0|||on"}));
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

// The damage SQLite's check of the pages finds, in a page the start-up reads or in one it does
// not read: the store is refused before a wrong value is loaded and before anything is written
// over the damage (opening writes to a file not yet in WAL mode; closing copies another program's
// log into the file), and the file is left byte for byte as it was.
TEST_F(UserListTest, DamagedPagesAreRefusedBeforeTheyAreReadOrWrittenOver) {
  enum class Refused { AtOpen, ByTheLoad, AtTheFirstWrite };
  struct Case {
    const char* what;
    const char* pageOf;  // the table or index whose last leaf page is damaged
    bool rollbackJournal;
    enum { NoLog, EmptyLog, ForeignLog } log;
    Refused refused;
  };
  const Case cases[] = {
      {"a page of the values, read by the load", "registry_value", false, Case::NoLog, Refused::ByTheLoad},
      {"a page of the values' index, not read at start-up", "sqlite_autoindex_registry_value_1", false, Case::NoLog,
       Refused::AtTheFirstWrite},
      {"the same beside the empty log of a reader that was ended", "sqlite_autoindex_registry_value_1", false,
       Case::EmptyLog, Refused::AtTheFirstWrite},
      {"the same in a file in rollback-journal mode", "sqlite_autoindex_registry_value_1", true, Case::NoLog,
       Refused::AtOpen},
      {"the same with another program's log beside the file", "sqlite_autoindex_registry_value_1", false,
       Case::ForeignLog, Refused::AtOpen},
      {"the page of the keys' index", "sqlite_autoindex_registry_key_1", false, Case::NoLog, Refused::AtOpen},
  };
  const auto file = temp.Dir() / "HKLM.sqlite";
  const auto run = [&](const char* sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    std::string result;
    EXPECT_EQ(sqlite3_exec(
                  db, sql,
                  [](void* out, int, char** values, char**) {
                    *static_cast<std::string*>(out) = values[0] != nullptr ? values[0] : "";
                    return 0;
                  },
                  &result, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    return result;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.reset();
    std::filesystem::remove(file);
    store = OpenSystemStore(temp.Root());
    TUserListClass users;
    users.AddUser("Administrator", 0, "Secret1", "", "", "", true);
    for (int i = 0; i < 300; ++i) users.AddUser("user" + std::to_string(i), 1, "pw", "", "User", "1.1;", true);
    ASSERT_TRUE(users.SaveToRegistry(*store));
    SaveGeneralSettings(*store, GeneralSettings{});
    store.reset();
    if (c.rollbackJournal) run("PRAGMA journal_mode = DELETE");
    const std::string page = run(("SELECT pageno FROM dbstat WHERE name = '" + std::string(c.pageOf) +
                                  "' ORDER BY pagetype = 'leaf' DESC, path DESC LIMIT 1")
                                     .c_str());
    const int pageSize = std::stoi(run("PRAGMA page_size"));
    ASSERT_FALSE(page.empty());
    {
      // The page's type byte: no kind of page SQLite knows.
      std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
      bytes.seekp(static_cast<std::streamoff>(std::stoi(page) - 1) * pageSize);
      bytes.put('\x7f');
    }
    if (c.log == Case::EmptyLog) std::ofstream(file.string() + "-wal", std::ios::binary);
    if (c.log == Case::ForeignLog) {
      // Another program's change, still in its log when it ended.
      sqlite3* db = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
      sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
      ASSERT_EQ(sqlite3_exec(db, "INSERT INTO registry_key (parent, name, fold) VALUES (1, x'41', x'41')", nullptr,
                             nullptr, nullptr),
                SQLITE_OK);
      sqlite3_close(db);
    }
    const std::string before = ReadFile(file);
    std::string message = ErrorOf([&] { store = OpenSystemStore(temp.Root()); });
    Refused refused = Refused::AtOpen;
    if (message.empty()) {
      refused = Refused::ByTheLoad;
      message = ErrorOf([&] {
        TUserListClass loaded;
        loaded.LoadFromRegistry(*store);
        LoadGeneralSettings(*store);
      });
    }
    if (message.empty()) {
      refused = Refused::AtTheFirstWrite;
      message = ErrorOf([&] { users.SaveToRegistry(*store); });
    }
    store.reset();
    EXPECT_EQ(refused, c.refused);
    EXPECT_NE(message.find(Ansi("повреждено")), std::string::npos) << cp1251::ToUtf8(message);
    EXPECT_TRUE(ReadFile(file) == before) << "the damaged store was written to";
  }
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
    EXPECT_EQ(Describe(users),
              (std::vector<std::string>{"Administrator|Boss|Secret1|0|||on", "ivan|Ivan|pw|1||1.2;|on"}));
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
