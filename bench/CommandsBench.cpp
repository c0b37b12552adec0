// varnelctl's commands as an administrator runs them (a process each, its start included) at
// 1,000, 10,000 and 100,000 accounts, each against the least work it needs (bench_least_work, a
// plain program over SQLite's API, also a process) in the same run, interleaved:
//   - UserPasswd, UserModify: one account's values written, the Administrator's password read,
//     against the upsert of one account's values, the revision and a history value in one
//     transaction (target: within 3 times);
//   - History: the listing of the revisions kept, against the read of the history key and the
//     Administrator's password (target: within 3 times);
//   - Show, ShowJson, Export, Diff1 (`diff 1`, a revision walked back to the first), Import (an
//     unchanged export): against every value of the store read once (target: within 2 times;
//     import within 2 times of that read followed by the JSON library's parse of the document
//     into its tree, read-all-parse).
// Each reports the peak memory of its process (peak_MB, target: within 2 times the read's) and
// the growth fitted over the accounts (Google Benchmark's complexity report).
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "BenchSupport.h"
#include "document/ConfigDocument.h"
#include "model/GeneralSettings.h"
#include "model/ReportCatalogue.h"
#include "platform/MachineRoot.h"
#include "platform/posix/SqliteRegistry.h"

extern char** environ;

namespace {

struct Finished {
  double seconds = 0;
  long peakKilobytes = 0;
  int code = -1;
};

// Runs `args` (through bench_least_work's `peak`, for the peak memory of that process alone) with VARNEL_ROOT set to
// `root`, its input from `input`, its output to /dev/null.
Finished RunProcess(const std::vector<std::string>& args, const std::filesystem::path& root,
                    const std::filesystem::path& input = "/dev/null") {
  std::vector<std::string> env = {"VARNEL_ROOT=" + root.string(), "LANG=C.UTF-8", "PATH=/usr/bin:/bin"};
  const std::string peakFile = (root / "peak").string();
  std::vector<char*> argv, envp;
  for (const std::string& a : {std::string(LEAST_WORK_PATH), std::string("peak"), peakFile})
    argv.push_back(strdup(a.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Finished finished;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) return finished;
  int status = 0;
  waitpid(pid, &status, 0);
  finished.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::ifstream(peakFile) >> finished.peakKilobytes;
  for (int i = 0; i < 3; ++i) std::free(argv[i]);
  finished.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  posix_spawn_file_actions_destroy(&actions);
  return finished;
}

// The varnelctl measured: the one built beside this benchmark, or $VARNEL_BENCH_VARNELCTL (another
// build of it, to compare two builds in turn).
std::string Program() {
  const char* other = std::getenv("VARNEL_BENCH_VARNELCTL");
  return other != nullptr && *other != '\0' ? other : VARNELCTL_PATH;
}

struct StoredRoot {
  bench::TempDir dir;
  MachineRoot root{dir.path};
  std::filesystem::path store = dir.path / "HKLM.sqlite";
  std::filesystem::path password = dir.path / "password";
  std::filesystem::path document = dir.path / "export.json";
  std::filesystem::path newPassword = dir.path / "new-password";

  explicit StoredRoot(int count) {
    const ReportCatalogueScope catalogue;
    TUserListClass users;
    bench::FillUsers(users, count);
    users.GetUser(0).Password = "adm";
    bench::WritePasswordFile(password, "adm");
    std::ofstream(newPassword) << "pw\n";
    std::filesystem::create_directories(root.HostPath(ServerDir));
    {
      auto opened = OpenMachineStore(root);
      if (!users.SaveToRegistry(*opened) || !SaveGeneralSettings(*opened, GeneralSettings{})) std::abort();
    }
    // A few revisions in the history, each of one account.
    for (int i = 0; i < 5; ++i) Varnelctl({"user", "modify", "user5", "--full-name", "Revision " + std::to_string(i)});
    Varnelctl({"export", document.string()});
  }

  Finished Varnelctl(std::vector<std::string> args, const std::filesystem::path& input = "/dev/null") const {
    args.insert(args.begin(), {Program(), "--admin-password-file", password.string()});
    Finished finished = RunProcess(args, dir.path, input);
    if (finished.code != 0 && finished.code != 3) std::abort();
    return finished;
  }

  Finished LeastWork(const std::string& job, const std::string& argument = {}) const {
    std::vector<std::string> args = {LEAST_WORK_PATH, job, store.string()};
    if (!argument.empty()) args.push_back(argument);
    Finished finished = RunProcess(args, dir.path);
    if (finished.code != 0) std::abort();
    return finished;
  }
};

StoredRoot& Stored(std::int64_t count) {
  static std::map<std::int64_t, std::unique_ptr<StoredRoot>> roots;
  auto& entry = roots[count];
  if (!entry) entry = std::make_unique<StoredRoot>(static_cast<int>(count));
  return *entry;
}

template <typename Job>
void Measure(benchmark::State& state, Job job) {
  long peak = 0;
  for (auto _ : state) {
    const Finished finished = job(Stored(state.range(0)), state.iterations());
    state.SetIterationTime(finished.seconds);
    peak = std::max(peak, finished.peakKilobytes);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / 1024;
  state.SetComplexityN(state.range(0));
}

void UserPasswd(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) {
    return s.Varnelctl({"user", "passwd", "user7", "--password-stdin"}, s.newPassword);
  });
}
void UserModify(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto round) {
    return s.Varnelctl({"user", "modify", "user9", "--full-name", round % 2 ? "A" : "B"});
  });
}
void UpsertAccount(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) { return s.LeastWork("upsert-account", "user9"); });
}
void UserPasswd_Baseline(benchmark::State& state) { UpsertAccount(state); }
void UserModify_Baseline(benchmark::State& state) { UpsertAccount(state); }

void History(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) { return s.Varnelctl({"history"}); });
}
void History_Baseline(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) { return s.LeastWork("read-history"); });
}

void ReadAll(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) { return s.LeastWork("read-all"); });
}
void Show(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) { return s.Varnelctl({"show"}); });
}
void ShowJson(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) { return s.Varnelctl({"show", "--json"}); });
}
void Export(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) { return s.Varnelctl({"export", "-"}); });
}
void Diff1(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) { return s.Varnelctl({"diff", "1"}); });
}
void Import(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) { return s.Varnelctl({"import", s.document.string()}); });
}
void Show_Baseline(benchmark::State& state) { ReadAll(state); }
void ShowJson_Baseline(benchmark::State& state) { ReadAll(state); }
void Export_Baseline(benchmark::State& state) { ReadAll(state); }
void Diff1_Baseline(benchmark::State& state) { ReadAll(state); }
void Import_Baseline(benchmark::State& state) {
  Measure(state, [](const StoredRoot& s, auto) { return s.LeastWork("read-all-parse", s.document.string()); });
}

void Sized(benchmark::internal::Benchmark* b) {
  b->Apply(bench::AccountSizes)->Apply(bench::Paired)->UseManualTime()->Complexity(benchmark::oN);
}

}  // namespace

#define VARNEL_COMMAND(name)     \
  BENCHMARK(name)->Apply(Sized); \
  BENCHMARK(name##_Baseline)->Apply(Sized)
VARNEL_COMMAND(UserPasswd);
VARNEL_COMMAND(UserModify);
VARNEL_COMMAND(History);
VARNEL_COMMAND(Show);
VARNEL_COMMAND(ShowJson);
VARNEL_COMMAND(Export);
VARNEL_COMMAND(Diff1);
VARNEL_COMMAND(Import);

int main(int argc, char** argv) { return bench::RunAll(argc, argv); }
