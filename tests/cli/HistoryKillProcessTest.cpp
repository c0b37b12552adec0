// varnelctl killed with SIGKILL at random moments of its writes (imports of every account,
// settings, one account): after every kill the history and the store agree. The newest revision
// is the store's revision, and each kept revision's summary tells exactly what lies between the
// configuration of the revision before it and its own, as the history gives them back.
#include <gmock/gmock.h>

#include <fstream>
#include <random>
#include <thread>

#include "document/ConfigDocument.h"
#include "model/ConfigDiff.h"
#include "model/ConfigHistory.h"
#include "model/ReportCatalogue.h"
#include "model/StoreRevision.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKills = 40;
// Includes the Administrator, so the others are user1 to user299.
constexpr int kAccounts = 300;

// The history gives accounts back as a plain vector, while comparing and exporting take a list
// object. This builds one from the other.
std::unique_ptr<TUserListClass> ListOf(const std::vector<TUserItem>& users) {
  auto list = std::make_unique<TUserListClass>();
  for (const TUserItem& user : users) list->AddUser(user);
  return list;
}

class HistoryKillProcessTest : public ::testing::Test {
 protected:
  HistoryKillProcessTest() {
    temp_.MakeWindowsDir(ServerDir);
    // Both documents hold the same accounts. They differ in the port, 7000 or 7001, and in the
    // password and full name of each userN, so importing one over the other rewrites all but the
    // Administrator. His password stays "adm", which the gate needs in every round.
    for (int v = 0; v < 2; ++v) {
      TUserListClass users;
      users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
      for (int i = 1; i < kAccounts; ++i) {
        users.AddUser("user" + std::to_string(i), i % 4, "pw" + std::to_string(i) + "v" + std::to_string(v), "",
                      "Name " + std::to_string(i) + " v" + std::to_string(v), "", true);
      }
      GeneralSettings settings;
      settings.ServerTCPPort = 7000 + v;
      documents_[v] = temp_.Dir() / ("doc" + std::to_string(v) + ".json");
      std::ofstream(documents_[v], std::ios::binary) << ExportDocument(settings, users);
      if (v == 0) users.SaveToRegistry(*OpenMachineStore(temp_.Root()));
    }
    // A short history, so that kills also land among the oldest revisions' removal.
    WriteHistoryBounds(*OpenMachineStore(temp_.Root()), HistoryBounds{12, DefaultHistoryBytes});
  }

  // The three kinds of write take turns: round 3 imports document 1, round 4 sets ComputerName to
  // station4, round 5 renames user5, and round 6 imports document 0. The round number in the value
  // makes a set or a modify differ from what is stored, so that a write that lands gives a new
  // revision.
  std::vector<std::string> Command(int round) const {
    switch (round % 3) {
      case 0: return {"import", documents_[(round / 3) % 2].string()};
      case 1: return {"set", "ComputerName=station" + std::to_string(round)};
      default:
        return {"user", "modify", "user" + std::to_string(round % kAccounts), "--full-name",
                "round " + std::to_string(round)};
    }
  }

  // The history and the store agree.
  void ExpectAgreement(int round) {
    auto store = OpenMachineStore(temp_.Root());
    const std::vector<RevisionInfo> revisions = ListRevisions(*store);
    ASSERT_FALSE(revisions.empty()) << "round " << round;
    ASSERT_EQ(revisions.back().number, ReadStoreRevision(*store)) << "round " << round;
    const StoredConfiguration live = LoadStoredConfiguration(*store);
    std::optional<ConfigSnapshot> previous;
    // Goes from the oldest kept revision to the newest. The oldest has no predecessor left to
    // compare with, so its summary is not checked, but its configuration must still be readable.
    for (const RevisionInfo& revision : revisions) {
      SCOPED_TRACE("round " + std::to_string(round) + ", revision " + std::to_string(revision.number));
      ConfigSnapshot state = ConfigurationAt(*store, revision.number);
      if (previous) {
        const auto before = ListOf(previous->users), after = ListOf(state.users);
        const ConfigDiff diff = CompareConfigurations(previous->settings, *before, state.settings, *after);
        EXPECT_EQ(diff.settings, revision.summary.settings);
        std::uint32_t added = 0, removed = 0, changed = 0;
        for (const AccountChange& change : diff.accounts) {
          // A comparison adds 1 when it holds and 0 otherwise.
          added += change.kind == AccountChangeKind::Added;
          removed += change.kind == AccountChangeKind::Removed;
          changed += change.kind == AccountChangeKind::Changed;
        }
        EXPECT_EQ(added, revision.summary.added);
        EXPECT_EQ(removed, revision.summary.removed);
        EXPECT_EQ(changed, revision.summary.changed);
      }
      previous = std::move(state);
    }
    // After the loop this is the newest revision's configuration, which must equal the live one.
    // It is set, because an empty history has already ended the function above.
    EXPECT_EQ(previous->settings, live.snapshot.settings);
    EXPECT_EQ(ExportDocument(previous->settings, *ListOf(previous->users)),
              ExportDocument(live.snapshot.settings, *ListOf(live.snapshot.users)));
  }

  ReportCatalogueScope catalogue_;
  TempRoot temp_;
  fs::path documents_[2];
};

TEST_F(HistoryKillProcessTest, HistoryAndStoreAgreeAfterEveryKill) {
  const ChildOptions options{.environment = {"VARNEL_ROOT=" + temp_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"},
                             .onlyGivenEnvironment = false,
                             .inputPipe = true,
                             .newSession = true};
  // How long each kind of write takes here, to kill within it.
  std::chrono::milliseconds spans[3];
  // Runs one write of each kind to its end, which also gives the history its first revisions
  // before the kills begin.
  for (int kind = 0; kind < 3; ++kind) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> args = Command(kind);
    args.insert(args.begin(), "--admin-password-stdin");
    ASSERT_EQ(RunProcess(VARNELCTL, args, options, "adm\n").exitCode, 0);
    spans[kind] = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }
  // The fixed seed repeats the same sequence of draws, though where a kill falls still depends on
  // the machine.
  std::mt19937 random(27);
  int landed = 0;
  for (int round = 3; round < 3 + kKills; ++round) {
    std::vector<std::string> args = Command(round);
    args.insert(args.begin(), "--admin-password-stdin");
    const StoreRevision before = ReadStoreRevision(*OpenMachineStore(temp_.Root()));
    ChildProcess child(VARNELCTL, args, options);
    child.WriteInput("adm\n");
    child.CloseInput();
    const auto span = spans[round % 3].count();
    // Between a quarter of the measured time and all of it: a write that took 80 ms is killed
    // after 20 to 80 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<long>(span / 4, span)(random)));
    child.Kill();
    // A changed revision number means that the write was committed before the kill took effect.
    landed += ReadStoreRevision(*OpenMachineStore(temp_.Root())) != before;
    ExpectAgreement(round);
    // A failed ASSERT in ExpectAgreement leaves that function only, so the test has to stop itself
    // here.
    if (HasFatalFailure()) return;
  }
  // Some writes landed and some were cut off: the kills fell inside the writes.
  RecordProperty("landed", landed);
  EXPECT_GT(landed, 0);
  EXPECT_LT(landed, kKills);
}

}  // namespace
