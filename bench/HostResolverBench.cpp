// How long the address list editor waits on host-name look-ups: a name the resolver cannot find,
// against the baseline of a name it answers from the hosts file, in the same run.
#include <benchmark/benchmark.h>

#include "platform/HostResolver.h"

namespace {

void LookUp(benchmark::State& state, const char* name, bool expectFound) {
  HostResolver& resolver = SystemHostResolver();
  for (auto _ : state) {
    const auto addresses = resolver.LookupIPv4(name);
    if (addresses.empty() == expectFound) {
      state.SkipWithError(expectFound ? "the baseline name was not found" : "the missing name was found");
      break;
    }
    benchmark::DoNotOptimize(addresses.data());
  }
}

void BM_LookupBaselineLocalhost(benchmark::State& state) { LookUp(state, "localhost", true); }
// The reserved top-level domain that never resolves.
void BM_LookupFailedInvalidDomain(benchmark::State& state) { LookUp(state, "buh-pc.invalid", false); }
// A bare computer name, as an operator types it into "Получить адрес...".
void BM_LookupFailedBareName(benchmark::State& state) { LookUp(state, "buh-pc-7", false); }

}  // namespace

BENCHMARK(BM_LookupBaselineLocalhost)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LookupFailedInvalidDomain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LookupFailedBareName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
