// The reload signal when the machine root has no room for its file: varnelctl stores the change,
// says that the server was not told, and a later changing run tells it, whatever it changes.
// The root is a small tmpfs mounted for the test (root only; skipped elsewhere).
#include <gmock/gmock.h>
#include <sys/mount.h>

#include <fstream>

#include "model/GeneralSettings.h"
#include "model/StoreRevision.h"
#include "model/UserList.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class ReloadSignalProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (mount("tmpfs", temp_.Dir().c_str(), "tmpfs", 0, "size=4m,nr_inodes=64,mode=0700") != 0) {
      GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    }
    mounted_ = true;
    TUserListClass users;
    users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    users.SaveToRegistry(*OpenMachineStore(temp_.Root()));
    temp_.MakeWindowsDir(ServerDir);
  }
  void TearDown() override {
    if (mounted_) umount2(temp_.Dir().c_str(), MNT_DETACH);
  }

  // Uses up every free inode but the two the store's log files take while it is open.
  void FillInodes() {
    fs::create_directory(temp_.Dir() / "filler");
    for (int i = 0;; ++i) {
      const fs::path file = temp_.Dir() / "filler" / std::to_string(i);
      std::ofstream out(file);
      if (!out) break;
      fillers_.push_back(file);
    }
    for (int i = 0; i < 2; ++i) {
      fs::remove(fillers_.back());
      fillers_.pop_back();
    }
  }

  ProcessResult Run(const std::vector<std::string>& args) {
    return RunProcess(VARNELCTL, args,
                      {.environment = {"VARNEL_ROOT=" + temp_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"}}, "adm\n");
  }
  bool SignalWritten() const { return temp_.Root().FileExists(ReloadSignalFile); }

  TempRoot temp_;
  bool mounted_ = false;
  std::vector<fs::path> fillers_;
};

TEST_F(ReloadSignalProcessTest, ChangeStoredWithoutTheSignalIsToldByTheNextRun) {
  FillInodes();
  const ProcessResult saved = Run({"--admin-password-stdin", "set", "ServerTCPPort=7000"});
  EXPECT_EQ(saved.exitCode, 4);
  EXPECT_EQ(saved.out, "Параметры:\n  Прослушивать порт TCP/IP (ServerTCPPort): 6110 → 7000\nНастройки сохранены\n");
  EXPECT_THAT(saved.err, HasSubstr("Изменения сохранены, но сервер не уведомлен: не удалось записать файл "
                                   "\"C:\\VIRE\\Tarvex\\TarvexWebService.reloadparams\""));
  EXPECT_FALSE(SignalWritten());
  {
    const auto store = OpenMachineStore(temp_.Root());
    EXPECT_EQ(LoadGeneralSettings(*store)->ServerTCPPort, 7000);
    EXPECT_TRUE(ReloadPending(*store));
  }

  // Still no room: still owed, and said again.
  EXPECT_EQ(Run({"--admin-password-stdin", "set", "ServerTCPPort=7000"}).exitCode, 4);

  for (const fs::path& file : fillers_) fs::remove(file);
  const ProcessResult next = Run({"--admin-password-stdin", "set", "ServerTCPPort=7000"});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(next.out, "Изменений нет\n");
  EXPECT_TRUE(SignalWritten());
  EXPECT_FALSE(ReloadPending(*OpenMachineStore(temp_.Root())));
}

}  // namespace
