// The writers that keep to the store's revision, at 1,000, 10,000 and 100,000 accounts, each
// against the least work it needs, in the same run: one transaction of plain SQL (SQLite's API
// alone, LeastWorkSql.h) that reads the Administrator's password and the revision, and writes one
// account's six values, the revision and one history value:
//   - WindowSave: the window's Save, one account changed, at the revision it loaded (what differs
//     written in one transaction with the revision and the history, then the server told), against
//     that transaction and the server's signal (target: within 3 times at 100,000 accounts);
//   - UserPasswd, UserAdd: varnelctl's one-account commands, gate included, which read and write
//     only that account's values (target: within 3 times).
#include <fstream>
#include <sstream>

#include "BenchSupport.h"
#include "LeastWorkSql.h"
#include "cli/Varnelctl.h"
#include "model/ConfigHistory.h"
#include "model/ConfigMerge.h"
#include "model/ConfigWrite.h"
#include "model/GeneralSettings.h"
#include "model/ReportCatalogue.h"
#include "model/StoreRevision.h"
#include "platform/HostResolver.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"
#include "platform/posix/SqliteRegistry.h"

namespace {

struct StoredRoot {
  bench::TempDir dir;
  MachineRoot root{dir.path};
  std::unique_ptr<ProcessRunner> processes = MakeSystemProcessRunner(root, {});
  PlatformServices platform{root, SystemHostResolver(), *processes};
  TUserListClass users;
  std::filesystem::path password = dir.path / "password";

  explicit StoredRoot(int count) {
    bench::FillUsers(users, count);
    users.GetUser(0).Password = "adm";
    bench::WritePasswordFile(password, "adm");
    std::filesystem::create_directories(root.HostPath(ServerDir));
    auto store = OpenMachineStore(root);
    if (!users.SaveToRegistry(*store) || !SaveGeneralSettings(*store, GeneralSettings{})) std::abort();
  }

  void Run(std::vector<std::string> args, const std::string& input = {}) {
    args.insert(args.begin(), {"--admin-password-file", password.string()});
    std::istringstream in(input);
    std::ofstream out("/dev/null");
    std::ostringstream err;
    CliConsole console{in, out, err, {}};
    if (RunVarnelctl(args, platform, console) != ExitDone) std::abort();
  }
};

StoredRoot& Stored(int count) {
  static std::map<int, std::unique_ptr<StoredRoot>> roots;
  auto& entry = roots[count];
  if (!entry) entry = std::make_unique<StoredRoot>(count);
  return *entry;
}

void WindowSave(benchmark::State& state) {
  StoredRoot& stored = Stored(static_cast<int>(state.range(0)));
  auto store = OpenMachineStore(stored.root);
  StoreRevision revision = ReadStoreRevision(*store);
  const GeneralSettings settings;
  // One account changed at each Save, back and forth: a Save that changes nothing writes nothing.
  TUserItem& changed = stored.users.GetUser(1);
  const std::string fullName = changed.FullName;
  // What the window loaded, as it keeps it from Save to Save.
  std::vector<TUserItem> loaded = SnapshotOf(stored.users, settings).users;
  bool other = false;
  for (auto _ : state) {
    other = !other;
    changed.FullName = other ? fullName + "+" : fullName;
    const auto saved =
        SaveConfigurationAt(*store, revision, stored.users, settings, ChangeSourceOf("window"), nullptr, &loaded);
    loaded[1] = changed;
    if (saved.result == WriteResult::StoreMoved) state.SkipWithError("store moved on");
    revision = saved.revision;
    if (TellServer(*store, stored.root, true)) state.SkipWithError("server not told");
  }
  changed.FullName = fullName;
}

// The least work of a one-account write, on a connection of its own.
void LeastWrite(benchmark::State& state, bool signal) {
  StoredRoot& stored = Stored(static_cast<int>(state.range(0)));
  sqlite3* db = nullptr;
  if (sqlite3_open((stored.dir.path / "HKLM.sqlite").c_str(), &db) != SQLITE_OK) std::abort();
  least_work::db = db;
  least_work::Exec("PRAGMA journal_mode = WAL");
  least_work::Exec("PRAGMA synchronous = FULL");
  for (auto _ : state) {
    benchmark::DoNotOptimize(least_work::UpsertAccount("user5"));
    if (signal) WriteReloadSignal(stored.root);
  }
  least_work::db = nullptr;
  sqlite3_close(db);
}

void WindowSave_Baseline(benchmark::State& state) { LeastWrite(state, true); }

void UserPasswd(benchmark::State& state) {
  StoredRoot& stored = Stored(static_cast<int>(state.range(0)));
  int round = 0;
  for (auto _ : state)
    stored.Run({"user", "passwd", "user5", "--password-stdin"}, "pw" + std::to_string(round++ % 2) + "\n");
}

void UserPasswd_Baseline(benchmark::State& state) { LeastWrite(state, false); }

void UserAdd(benchmark::State& state) {
  StoredRoot& stored = Stored(static_cast<int>(state.range(0)));
  static int added = 0;
  for (auto _ : state) {
    stored.Run({"user", "add", "added" + std::to_string(added++), "--role", "2", "--password-stdin"}, "pw\n");
  }
}

void UserAdd_Baseline(benchmark::State& state) { LeastWrite(state, false); }

}  // namespace

VARNEL_BENCH_PAIR(WindowSave);
VARNEL_BENCH_PAIR(UserPasswd);
VARNEL_BENCH_PAIR(UserAdd);

int main(int argc, char** argv) {
  const ReportCatalogueScope catalogue;
  return bench::RunAll(argc, argv);
}
