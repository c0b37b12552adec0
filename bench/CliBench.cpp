// varnelctl against the window's own operations on 10,000 accounts, in the same run:
//   - `import` of a whole configuration against the window's Save of the same accounts and
//     settings (target: within 1.5 times);
//   - `show --json` against LoadFromRegistry (target: within 1.5 times).
// Both varnelctl commands run in this process, gate included, as the program runs them.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BenchSupport.h"
#include "cli/Varnelctl.h"
#include "document/ConfigDocument.h"
#include "model/GeneralSettings.h"
#include "model/ReportCatalogue.h"
#include "model/UserList.h"
#include "platform/HostResolver.h"
#include "platform/MachineRoot.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"
#include "platform/posix/SqliteRegistry.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsers = 10000;

fs::path MakeRoot() {
  std::string pattern = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

// Two versions of the same accounts, told apart by their passwords, so that every save and
// every import has something to change.
void FillUsers(TUserListClass& users, int version) {
  users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
  for (int i = 1; i < kUsers; ++i) {
    const std::string name = "user" + std::to_string(i);
    users.AddUser(name, i % 4, "password" + std::to_string(i) + "v" + std::to_string(version),
                  "192.168.1." + std::to_string(i % 250) + "=pc;DENY", "Full Name " + std::to_string(i),
                  "1.2;1.3;2.15;", i % 7 != 0);
  }
}

struct Fixture {
  ReportCatalogueScope catalogue;
  fs::path dir = MakeRoot();
  MachineRoot root{dir};
  std::unique_ptr<ProcessRunner> processes = MakeSystemProcessRunner(root, {});
  PlatformServices platform{root, SystemHostResolver(), *processes};
  TUserListClass users[2];
  GeneralSettings settings;
  fs::path documents[2] = {dir / "a.json", dir / "b.json"};
  fs::path password = dir / "password";

  Fixture() {
    fs::create_directories(root.HostPath("C:\\VIRE\\Tarvex"));
    for (int v = 0; v < 2; ++v) {
      FillUsers(users[v], v);
      std::ofstream(documents[v], std::ios::binary) << ExportDocument(settings, users[v]);
    }
    bench::WritePasswordFile(password, "adm");
    fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
    auto store = OpenMachineStore(root);
    users[1].SaveToRegistry(*store);
    SaveGeneralSettings(*store, settings);
  }
  ~Fixture() { fs::remove_all(dir); }

  int Run(const std::vector<std::string>& args, std::ostream& out) {
    std::istringstream in;
    std::ostringstream err;
    CliConsole console{in, out, err, {}};
    const int code = RunVarnelctl(args, platform, console);
    if (code != ExitDone) std::abort();
    return code;
  }
};

// The window's Save: the accounts, the eight settings, the signal file.
void BM_WindowSave(benchmark::State& state) {
  Fixture f;
  auto store = OpenMachineStore(f.root);
  int version = 0;
  for (auto _ : state) {
    f.users[version].SaveToRegistry(*store);
    SaveGeneralSettings(*store, f.settings);
    WriteReloadSignal(f.root);
    version = 1 - version;
  }
}

void BM_VarnelctlImport(benchmark::State& state) {
  Fixture f;
  int version = 0;
  std::ostringstream out;
  for (auto _ : state) {
    f.Run({"--admin-password-file", f.password.string(), "import", f.documents[version].string()}, out);
    version = 1 - version;
  }
}

void BM_LoadFromRegistry(benchmark::State& state) {
  Fixture f;
  auto store = OpenMachineStore(f.root);
  for (auto _ : state) {
    TUserListClass users;
    users.LoadFromRegistry(*store);
    benchmark::DoNotOptimize(users.Count());
  }
}

void BM_VarnelctlShowJson(benchmark::State& state) {
  Fixture f;
  // The document goes to a file, as the program's standard output does.
  std::ofstream out("/dev/null");
  for (auto _ : state) f.Run({"--admin-password-file", f.password.string(), "show", "--json"}, out);
}

}  // namespace

BENCHMARK(BM_WindowSave)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VarnelctlImport)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VarnelctlShowJson)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
