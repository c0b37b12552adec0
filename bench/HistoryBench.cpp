// Writes with the configuration's history against the same writes on a store that keeps none
// (HistoryRevisions 0), at 10,000 accounts, in the same run (target: within 1.3 times):
//   - UserModify: varnelctl's one-account command, gate included (one account's values read and
//     written; the history keeps that account);
//   - Import: varnelctl import of a whole configuration in which every account differs from the
//     stored one (the history keeps every account it replaced);
//   - WindowSave: the window's Save of every account and the settings at its revision.
#include <fstream>
#include <sstream>

#include "BenchSupport.h"
#include "cli/Varnelctl.h"
#include "document/ConfigDocument.h"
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

constexpr int kAccounts = 10000;

struct StoredRoot {
  bench::TempDir dir;
  MachineRoot root{dir.path};
  std::unique_ptr<ProcessRunner> processes = MakeSystemProcessRunner(root, {});
  PlatformServices platform{root, SystemHostResolver(), *processes};
  TUserListClass users[2];
  std::filesystem::path documents[2] = {dir.path / "a.json", dir.path / "b.json"};
  std::filesystem::path password = dir.path / "password";

  explicit StoredRoot(bool history) {
    for (int v = 0; v < 2; ++v) {
      bench::FillUsers(users[v], kAccounts);
      users[v].GetUser(0).Password = "adm";
      // Two versions of every account but the Administrator.
      for (int i = 1; i < kAccounts; ++i) users[v].GetUser(i).Password += "v" + std::to_string(v);
      std::ofstream(documents[v], std::ios::binary) << ExportDocument(GeneralSettings{}, users[v]);
    }
    bench::WritePasswordFile(password, "adm");
    std::filesystem::create_directories(root.HostPath(ServerDir));
    auto store = OpenMachineStore(root);
    if (!history) WriteHistoryBounds(*store, HistoryBounds{0, DefaultHistoryBytes});
    if (!users[1].SaveToRegistry(*store) || !SaveGeneralSettings(*store, GeneralSettings{})) std::abort();
  }

  void Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--admin-password-file", password.string()});
    std::istringstream in;
    std::ofstream out("/dev/null");
    std::ostringstream err;
    CliConsole console{in, out, err, {}};
    if (RunVarnelctl(args, platform, console) != ExitDone) std::abort();
  }
};

StoredRoot& Stored(bool history) {
  static std::unique_ptr<StoredRoot> roots[2];
  auto& entry = roots[history ? 1 : 0];
  if (!entry) entry = std::make_unique<StoredRoot>(history);
  return *entry;
}

void UserModify(StoredRoot& stored, benchmark::State& state) {
  int round = 0;
  for (auto _ : state) stored.Run({"user", "modify", "user5", "--full-name", round++ % 2 ? "A" : "B"});
}

void Import(StoredRoot& stored, benchmark::State& state) {
  int round = 0;
  for (auto _ : state) stored.Run({"import", stored.documents[round++ % 2].string()});
}

void WindowSave(StoredRoot& stored, benchmark::State& state) {
  auto store = OpenMachineStore(stored.root);
  int round = 0;
  for (auto _ : state) {
    const auto saved = SaveConfigurationAt(*store, ReadStoreRevision(*store), stored.users[round++ % 2],
                                           GeneralSettings{}, ChangeSourceOf("window"));
    if (saved.result == WriteResult::StoreMoved) state.SkipWithError("store moved on");
  }
}

void UserModify(benchmark::State& state) { UserModify(Stored(true), state); }
void UserModify_Baseline(benchmark::State& state) { UserModify(Stored(false), state); }
void Import(benchmark::State& state) { Import(Stored(true), state); }
void Import_Baseline(benchmark::State& state) { Import(Stored(false), state); }
void WindowSave(benchmark::State& state) { WindowSave(Stored(true), state); }
void WindowSave_Baseline(benchmark::State& state) { WindowSave(Stored(false), state); }

}  // namespace

VARNEL_BENCH_PAIR_AT(UserModify, kAccounts);
VARNEL_BENCH_PAIR_AT(Import, kAccounts);
VARNEL_BENCH_PAIR_AT(WindowSave, kAccounts);

int main(int argc, char** argv) {
  const ReportCatalogueScope catalogue;
  return bench::RunAll(argc, argv);
}
