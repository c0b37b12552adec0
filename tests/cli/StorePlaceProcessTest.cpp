// The store's file taken from under a varnelctl that holds it open (waiting for its passwords):
// a backup moved into its place, the file deleted, the file moved away. The change goes to the
// file then at the store's path or is refused in Russian; nothing is written into a file that
// is no longer the store, and no store is made up in its place.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "model/StoreRevision.h"
#include "model/UserList.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void SaveAccounts(const MachineRoot& root, const std::vector<std::string>& names) {
  TUserListClass users;
  users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
  for (const std::string& name : names) users.AddUser(name, 3, "pw", "", name, "", true);
  const auto store = OpenMachineStore(root);
  users.SaveToRegistry(*store);
  RecordChange(*store);
}

std::vector<std::string> Names(const MachineRoot& root) {
  TUserListClass users;
  users.LoadFromRegistry(*OpenMachineStore(root));
  std::vector<std::string> names;
  for (int i = 0; i < users.Count(); ++i) names.push_back(users.Items[static_cast<std::size_t>(i)]->UserName);
  return names;
}

// What SQLite's own check of every page says of the file.
std::string Check(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return result;
}

enum class Taken { BackupMovedIn, Deleted, MovedAway };

struct Case {
  const char* name;
  Taken taken;
};

class StorePlaceProcessTest : public ::testing::TestWithParam<Case> {
 protected:
  fs::path Store() const { return temp_.Root().StoreFile(); }
  // Held open by the process once the log's index beside it exists (no process has it open
  // before: the last connection to close removes it).
  void WaitUntilOpened() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(Store().string() + "-shm")) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "varnelctl never opened the store";
      std::this_thread::yield();
    }
  }

  TempRoot temp_;
  TempRoot backup_;
};

TEST_P(StorePlaceProcessTest, AChangeGoesToTheFileAtTheStoresPathOrIsRefused) {
  const Case& c = GetParam();
  SaveAccounts(temp_.Root(), {"ivan"});
  SaveAccounts(backup_.Root(), {"petr", "olga"});
  RecordChange(*OpenMachineStore(backup_.Root()));
  // The file as it is held: a second name keeps it when the store's name goes elsewhere.
  const fs::path held = temp_.Dir() / "held.sqlite";
  fs::create_hard_link(Store(), held);
  const std::string heldBefore = Bytes(held);
  ASSERT_FALSE(fs::exists(Store().string() + "-shm"));

  // Its standard error with its output, to read its message.
  ChildProcess child("/bin/sh",
                     {"-c", "exec \"$0\" \"$@\" 2>&1", VARNELCTL, "--admin-password-stdin", "user", "add", "anna",
                      "--role", "3", "--password-stdin"},
                     {.environment = {"VARNEL_ROOT=" + temp_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"},
                      .inputPipe = true,
                      .newSession = true});
  WaitUntilOpened();
  const fs::path away = temp_.Dir() / "moved-away.sqlite";
  switch (c.taken) {
    case Taken::BackupMovedIn: fs::rename(backup_.Root().StoreFile(), Store()); break;
    case Taken::Deleted: fs::remove(Store()); break;
    case Taken::MovedAway: fs::rename(Store(), away); break;
  }
  child.WriteInput("adm\npw\n");
  child.CloseInput();
  const std::string output = child.ReadAll();
  const int code = child.Wait();

  // The file the process held is untouched, whatever happened to its name.
  EXPECT_EQ(Bytes(held), heldBefore);
  if (c.taken == Taken::BackupMovedIn) {
    EXPECT_EQ(code, 0) << output;
    EXPECT_THAT(Names(temp_.Root()), ::testing::ElementsAre("Administrator", "petr", "olga", "anna"));
    EXPECT_EQ(Check(Store()), "ok");
    // The backup's revision 2, then the change.
    EXPECT_EQ(ReadStoreRevision(*OpenMachineStore(temp_.Root())), 3u);
    return;
  }
  EXPECT_EQ(code, 1);
  EXPECT_THAT(output, HasSubstr("удалено или перемещено другой программой; изменения не сохранены")) << output;
  // No store made up in the place of the one taken away (its Administrator would have no password).
  EXPECT_FALSE(fs::exists(Store()));
  if (c.taken == Taken::MovedAway) {
    EXPECT_EQ(Bytes(away), heldBefore);
  }
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

INSTANTIATE_TEST_SUITE_P(Taken, StorePlaceProcessTest,
                         ::testing::Values(Case{"BackupMovedIn", Taken::BackupMovedIn}, Case{"Deleted", Taken::Deleted},
                                           Case{"MovedAway", Taken::MovedAway}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
