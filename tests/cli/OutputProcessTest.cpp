// Output that cannot be written is no success: every command whose standard output is a full
// device (/dev/full) or a file on a full disk (a small tmpfs of the test's own; root only) ends
// with exit code 1 and says so in Russian, and the store keeps its bytes. The real program on a
// real machine root.
#include <gmock/gmock.h>
#include <sys/mount.h>

#include <chrono>
#include <fstream>
#include <sstream>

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

enum class Target { DevFull, FullDisk, DevNull };

struct Output {
  const char* name;
  std::vector<std::string> args;
  Target target;
  int code;
};

void PrintTo(const Output& output, std::ostream* out) { *out << output.name; }

const Output kOutputs[] = {
    {"ExportToAFullDevice", {"export"}, Target::DevFull, 1},
    {"ExportToAFullDisk", {"export"}, Target::FullDisk, 1},
    {"ExportWithoutPasswordsToAFullDisk", {"export", "--without-passwords"}, Target::FullDisk, 1},
    {"ShowToAFullDevice", {"show"}, Target::DevFull, 1},
    {"ShowJsonToAFullDisk", {"show", "--json"}, Target::FullDisk, 1},
    {"UserListJsonToAFullDevice", {"user", "list", "--json"}, Target::DevFull, 1},
    {"UserListToAFullDisk", {"user", "list"}, Target::FullDisk, 1},
    {"HistoryJsonToAFullDevice", {"history", "--json"}, Target::DevFull, 1},
    {"HistoryToAFullDisk", {"history"}, Target::FullDisk, 1},
    {"HelpToAFullDevice", {"--help"}, Target::DevFull, 1},
    // Output that is written whole is the success it was.
    {"ShowToADeviceThatTakesAll", {"show"}, Target::DevNull, 0},
    {"ExportToADeviceThatTakesAll", {"export"}, Target::DevNull, 0},
};

class OutputProcessTest : public ::testing::TestWithParam<Output> {
 protected:
  void SetUp() override {
    TUserListClass users;
    users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    for (int i = 0; i < 200; ++i) users.AddUser("user" + std::to_string(i), 3, "pw", "", "Пользователь", "", true);
    const auto store = OpenMachineStore(temp_.Root());
    users.SaveToRegistry(*store);
  }
  void TearDown() override {
    if (mounted_) ::umount2(disk_.Dir().c_str(), MNT_DETACH);
  }

  // A disk with no room left: a tmpfs of a few pages, filled.
  bool MakeFullDisk() {
    if (::mount("tmpfs", disk_.Dir().c_str(), "tmpfs", 0, "size=64k,mode=0700") != 0) return false;
    mounted_ = true;
    std::ofstream filler(disk_.Dir() / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
    return true;
  }

  TempRoot temp_;
  TempRoot disk_;
  bool mounted_ = false;
};

TEST_P(OutputProcessTest, OutputThatCouldNotBeWrittenIsAFailure) {
  const Output& o = GetParam();
  std::string target = o.target == Target::DevFull ? "/dev/full" : "/dev/null";
  if (o.target == Target::FullDisk) {
    if (!MakeFullDisk()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
    target = (disk_.Dir() / "out").string();
  }
  const std::string storeBefore = Bytes(temp_.Root().StoreFile());
  std::vector<std::string> shell = {"-c", "exec \"$0\" \"$@\" 2>&1 >\"$VARNEL_OUTPUT\"", VARNELCTL,
                                    "--admin-password-stdin"};
  shell.insert(shell.end(), o.args.begin(), o.args.end());
  ChildProcess child(
      "/bin/sh", shell,
      {.environment = {"VARNEL_ROOT=" + temp_.Dir().string(), "VARNEL_OUTPUT=" + target, "ASAN_OPTIONS=detect_leaks=0"},
       .inputPipe = true,
       .newSession = true});
  child.WriteInput("adm\n");
  child.CloseInput();
  const std::optional<int> code = child.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(code.has_value()) << "varnelctl still runs";
  const std::string said = child.ReadAll();

  EXPECT_EQ(*code, o.code) << said;
  if (o.code == 1) {
    EXPECT_THAT(said, HasSubstr("varnelctl: Не удалось записать стандартный вывод полностью"));
  } else {
    EXPECT_EQ(said, "");
  }
  EXPECT_EQ(Bytes(temp_.Root().StoreFile()), storeBefore);
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputProcessTest, ::testing::ValuesIn(kOutputs),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
