// What the benchmarks share: the sizes they run at, the accounts they store, a temporary
// machine root, and the report of each program operation as a ratio to its baseline.
//
// A benchmark named "X" is compared with the one named "X_Baseline" at the same argument (the
// number of accounts). Run with repetitions (the benchmarks ask for them) and interleaved, each
// repetition of X is paired with the same repetition of its baseline, which ran close to it in
// time; the report gives the median of those ratios, so a busy machine slows both sides alike. It
// gives them for real time and for this process's processor time (which leaves out waiting for
// the disk and for a processor on a busy machine).
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "model/UserList.h"

namespace bench {

inline constexpr int kRepetitions = 7;

inline void AccountSizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(100000); }

// Repeated, so that each repetition pairs with the same repetition of the baseline, in milliseconds.
inline void Paired(benchmark::internal::Benchmark* b) { b->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond); }

}  // namespace bench

// Registers the benchmark `name` and its baseline `name_Baseline`, paired, at the account sizes
// (VARNEL_BENCH_PAIR) or at one number of accounts (VARNEL_BENCH_PAIR_AT).
#define VARNEL_BENCH_PAIR(name)                                      \
  BENCHMARK(name)->Apply(bench::AccountSizes)->Apply(bench::Paired); \
  BENCHMARK(name##_Baseline)->Apply(bench::AccountSizes)->Apply(bench::Paired)
#define VARNEL_BENCH_PAIR_AT(name, accounts)            \
  BENCHMARK(name)->Arg(accounts)->Apply(bench::Paired); \
  BENCHMARK(name##_Baseline)->Arg(accounts)->Apply(bench::Paired)

namespace bench {

// A temporary folder, removed with everything in it. It lies on the disk of /tmp (not in memory),
// so commits pay for their syncs as they would in the machine root.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// The Administrator's password file, as varnelctl takes one: readable and writable by its owner
// alone.
inline void WritePasswordFile(const std::filesystem::path& file, const std::string& password) {
  std::ofstream(file) << password << "\n";
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// `count` accounts as an operator's list holds them: the Administrator first, without a password
// (so that the start-up prompt takes an empty one), then ordinary users, one in seven disabled.
inline void FillUsers(TUserListClass& users, int count) {
  users.AddUser("Administrator", 0, "", "", "Administrator", "", true);
  for (int i = 1; i < count; ++i) {
    const std::string n = std::to_string(i);
    users.AddUser("user" + n, i % 4, "password" + n, "192.168.1." + std::to_string(i % 250) + "=pc;DENY",
                  "Full Name " + n, "1.2;1.3;2.15;", i % 7 != 0);
  }
}

// Prints the console report, then each operation's median ratio to its baseline and how both
// grow from one size to the next (the factor and its exponent of N).
class RatioReporter final : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      times_[run.run_name.function_name][Size(run)].push_back(run.GetAdjustedRealTime());
      cpuTimes_[run.run_name.function_name][Size(run)].push_back(run.GetAdjustedCPUTime());
      if (const auto peak = run.counters.find("peak_MB"); peak != run.counters.end()) {
        peaks_[run.run_name.function_name][Size(run)].push_back(peak->second.value);
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-24s %8s %12s %12s %8s %10s\n", "operation", "accounts", "median", "baseline", "ratio",
                "cpu ratio");
    for (const auto& [name, bySize] : times_) {
      const std::string baselineName = name + "_Baseline";
      const auto baseline = times_.find(baselineName);
      if (name.ends_with("_Baseline") || baseline == times_.end()) continue;
      for (const auto& [size, own] : bySize) {
        const auto other = baseline->second.find(size);
        if (other == baseline->second.end()) continue;
        const BySize& ownCpu = cpuTimes_[name];
        const BySize& baselineCpu = cpuTimes_[baselineName];
        std::printf("%-24s %8lld %12.3f %12.3f %7.2fx %9.2fx\n", name.c_str(), size, Median(own), Median(other->second),
                    MedianRatio(own, other->second), MedianRatio(ownCpu.at(size), baselineCpu.at(size)));
        if (peaks_.contains(name) && peaks_.contains(baselineName)) {
          std::printf("%-24s %8s peak memory %.1f MB against %.1f MB: %.2fx\n", "", "", Median(peaks_[name][size]),
                      Median(peaks_[baselineName][size]),
                      Median(peaks_[name][size]) / Median(peaks_[baselineName][size]));
        }
      }
      PrintGrowth(name, bySize);
      PrintGrowth(baselineName, baseline->second);
    }
  }

 private:
  using BySize = std::map<long long, std::vector<double>>;

  static long long Size(const Run& run) {
    const std::string& args = run.run_name.args;
    return args.empty() ? 0 : std::atoll(args.c_str());
  }

  static double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  }

  // The median of the ratios of the repetitions paired in order.
  static double MedianRatio(const std::vector<double>& own, const std::vector<double>& baseline) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(own.size(), baseline.size()); ++i) {
      if (baseline[i] > 0) ratios.push_back(own[i] / baseline[i]);
    }
    return Median(ratios);
  }

  void PrintGrowth(const std::string& name, const BySize& bySize) {
    if (bySize.size() < 2) return;
    std::printf("  growth of %s:", name.c_str());
    const std::pair<const long long, std::vector<double>>* previous = nullptr;
    for (const auto& entry : bySize) {
      if (previous != nullptr && Median(previous->second) > 0) {
        const double growth = Median(entry.second) / Median(previous->second);
        const double exponent =
            std::log(growth) / std::log(static_cast<double>(entry.first) / static_cast<double>(previous->first));
        std::printf("  %lld->%lld x%.1f (N^%.2f)", previous->first, entry.first, growth, exponent);
        if (previous->first == 10000 && entry.first == 100000 && exponent > kGrowthExponentLimit) {
          superlinear_.push_back(name + " N^" + std::to_string(exponent));
        }
      }
      previous = &entry;
    }
    std::printf("\n");
  }

 public:
  // Operations that grow faster than N^1.15 from 10,000 to 100,000 accounts; scripts/bench.sh
  // names them and fails.
  static constexpr double kGrowthExponentLimit = 1.15;
  const std::vector<std::string>& Superlinear() const { return superlinear_; }

 private:
  std::vector<std::string> superlinear_;
  std::map<std::string, BySize> peaks_;  // peak memory of the process a repetition ran, where measured

  std::map<std::string, BySize> times_;     // real time of each repetition
  std::map<std::string, BySize> cpuTimes_;  // processor time of this process
};

// Runs the benchmarks given on the command line (all by default), repetitions of programs and
// baselines interleaved at random.
inline int RunAll(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const std::string& name : reporter.Superlinear()) {
    std::printf("GROWTH ABOVE N^%.2f from 10000 to 100000 accounts: %s\n", RatioReporter::kGrowthExponentLimit,
                name.c_str());
  }
  return 0;
}

}  // namespace bench
