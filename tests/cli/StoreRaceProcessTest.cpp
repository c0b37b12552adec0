// Two varnelctl processes changing the same store at the same moment: each reads, checks and
// writes its change in one transaction, so neither loses the other's change.
#include <gmock/gmock.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "model/GeneralSettings.h"
#include "model/StoreRevision.h"
#include "model/UserList.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 12;

class StoreRaceProcessTest : public ::testing::Test {
 protected:
  StoreRaceProcessTest() {
    TUserListClass users;
    users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    users.SaveToRegistry(*OpenMachineStore(root_.Root()));
  }

  // Started at once, both waiting for their input; the input then goes to both together.
  std::vector<int> RunTogether(const std::vector<std::vector<std::string>>& commands,
                               const std::vector<std::string>& inputs) {
    const ChildOptions options{.environment = {"VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"},
                               .onlyGivenEnvironment = false,
                               .inputPipe = true,
                               .newSession = true};
    std::vector<std::unique_ptr<ChildProcess>> children;
    for (const auto& args : commands) children.push_back(std::make_unique<ChildProcess>(VARNELCTL, args, options));
    for (std::size_t i = 0; i < children.size(); ++i) {
      children[i]->WriteInput(inputs[i]);
      children[i]->CloseInput();
    }
    std::vector<int> codes;
    for (auto& child : children) codes.push_back(child->Wait());
    return codes;
  }

  std::unique_ptr<TUserListClass> Load() {
    auto users = std::make_unique<TUserListClass>();
    users->LoadFromRegistry(*OpenMachineStore(root_.Root()));
    return users;
  }

  static std::vector<std::string> Add(const std::string& name) {
    return {"--admin-password-stdin", "user", "add", name, "--role", "3", "--password-stdin"};
  }

  TempRoot root_;
};

TEST_F(StoreRaceProcessTest, TwoAccountsAddedTogetherAreBothKept) {
  for (int round = 0; round < kRounds; ++round) {
    const std::string alice = "alice" + std::to_string(round);
    const std::string bob = "bob" + std::to_string(round);
    const auto codes = RunTogether({Add(alice), Add(bob)}, {"adm\npw\n", "adm\npw\n"});
    ASSERT_THAT(codes, ::testing::ElementsAre(0, 0)) << "round " << round;
    const auto users = Load();
    ASSERT_NE(users->FindUser(alice), nullptr) << "round " << round;
    ASSERT_NE(users->FindUser(bob), nullptr) << "round " << round;
  }
  EXPECT_EQ(Load()->Count(), 1 + 2 * kRounds);
  // Every change moved the revision once.
  EXPECT_EQ(ReadStoreRevision(*OpenMachineStore(root_.Root())), static_cast<StoreRevision>(2 * kRounds));
}

TEST_F(StoreRaceProcessTest, NewAdministratorPasswordIsNotRevertedByARacingAdd) {
  std::string password = "adm";
  for (int round = 0; round < kRounds; ++round) {
    const std::string next = "adm" + std::to_string(round);
    const std::string racer = "racer" + std::to_string(round);
    const auto codes =
        RunTogether({{"--admin-password-stdin", "user", "passwd", "Administrator", "--password-stdin"}, Add(racer)},
                    {password + "\n" + next + "\n", password + "\npw\n"});
    // The add may have been let in with the old password only before the new one was stored;
    // either way nothing is lost.
    ASSERT_EQ(codes[0], 0) << "round " << round;
    const auto users = Load();
    EXPECT_EQ(users->FindUser("Administrator")->Password, next) << "round " << round;
    if (codes[1] == 0) {
      EXPECT_NE(users->FindUser(racer), nullptr) << "round " << round;
    }
    password = next;
  }
}

TEST_F(StoreRaceProcessTest, AnImportRacedByAnAddIsNeverMixedWithTheOldAccounts) {
  // The document: the store as exported, with another port and "imported" among the accounts.
  const ProcessResult exported =
      RunProcess(VARNELCTL, {"--admin-password-stdin", "export"},
                 {.environment = {"VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"}}, "adm\n");
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  nlohmann::json document = nlohmann::json::parse(exported.out);
  document["settings"]["ServerTCPPort"] = 7001;
  nlohmann::json imported = document["users"][0];
  imported["name"] = "imported";
  imported["full_name"] = "imported";
  document["users"].push_back(imported);
  const fs::path file = root_.Dir() / "document.json";
  std::ofstream(file) << document.dump();

  for (int round = 0; round < kRounds; ++round) {
    const std::string racer = "racer" + std::to_string(round);
    const auto codes =
        RunTogether({{"--admin-password-stdin", "import", file.string()}, Add(racer)}, {"adm\n", "adm\npw\n"});
    ASSERT_THAT(codes, ::testing::ElementsAre(0, 0)) << "round " << round;
    const auto users = Load();
    // Either the add came first and the import replaced it, or the import came first and the
    // add came on top of the document's accounts: never the old accounts with the new settings.
    EXPECT_NE(users->FindUser("imported"), nullptr) << "round " << round;
    EXPECT_EQ(LoadGeneralSettings(*OpenMachineStore(root_.Root()))->ServerTCPPort, 7001);
    EXPECT_EQ(users->Count(), users->FindUser(racer) != nullptr ? 3 : 2) << "round " << round;
  }
}

}  // namespace
