// The writers that keep to the store's revision, at 1,000, 10,000 and 100,000 accounts, each
// against what it must stay close to, in the same run:
//   - WindowSave: the window's Save, one account changed, at the revision it loaded (accounts and settings in one
//     transaction with the revision, then the server told), against the Save that wrote the
//     accounts and then the settings without a revision (target: within 1.2 times);
//   - UserPasswd, UserAdd: varnelctl's one-account commands, gate included, which read and write
//     only that account's values, against `varnelctl show` of the same store (target: within
//     1.2 times).
#include <fstream>
#include <sstream>

#include "BenchSupport.h"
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

void WindowSave_Baseline(benchmark::State& state) {
  StoredRoot& stored = Stored(static_cast<int>(state.range(0)));
  auto store = OpenMachineStore(stored.root);
  const GeneralSettings settings;
  for (auto _ : state) {
    if (!stored.users.SaveToRegistry(*store)) state.SkipWithError("not saved");
    SaveGeneralSettings(*store, settings);
    WriteReloadSignal(stored.root);
  }
}

void Show(benchmark::State& state) {
  StoredRoot& stored = Stored(static_cast<int>(state.range(0)));
  for (auto _ : state) stored.Run({"show"});
}

void UserPasswd(benchmark::State& state) {
  StoredRoot& stored = Stored(static_cast<int>(state.range(0)));
  int round = 0;
  for (auto _ : state)
    stored.Run({"user", "passwd", "user5", "--password-stdin"}, "pw" + std::to_string(round++ % 2) + "\n");
}

void UserPasswd_Baseline(benchmark::State& state) { Show(state); }

void UserAdd(benchmark::State& state) {
  StoredRoot& stored = Stored(static_cast<int>(state.range(0)));
  static int added = 0;
  for (auto _ : state) {
    stored.Run({"user", "add", "added" + std::to_string(added++), "--role", "2", "--password-stdin"}, "pw\n");
  }
}

void UserAdd_Baseline(benchmark::State& state) { Show(state); }

}  // namespace

VARNEL_BENCH_PAIR(WindowSave);
VARNEL_BENCH_PAIR(UserPasswd);
VARNEL_BENCH_PAIR(UserAdd);

int main(int argc, char** argv) {
  const ReportCatalogueScope catalogue;
  return bench::RunAll(argc, argv);
}
