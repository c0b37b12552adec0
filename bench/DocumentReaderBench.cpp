// The import document's reader against the JSON library's own parser on the same text, in the
// same run: one object of N unknown keys in the settings, N up to 100,000. The reader must stay
// linear in the document's size (its complexity is fitted over N), and within 1 s at 100,000.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli/ConfigDocument.h"
#include "cli/ConfigDocumentReader.h"
#include "model/ReportCatalogue.h"
#include "model/UserList.h"

namespace {

std::string DocumentWithKeys(std::int64_t keys) {
  TUserListClass users;
  users.AddUser("Administrator", 0, "", "", "Administrator", "", true);
  std::string text = ExportDocument(GeneralSettings{}, users);
  std::string extra;
  for (std::int64_t i = 0; i < keys; ++i) extra += "\"unknown" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
  text.insert(text.find("\"RegRequest\""), extra);
  return text;
}

// Baseline: the library's parser alone, building the same value.
void BM_LibraryParse(benchmark::State& state) {
  const std::string text = DocumentWithKeys(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  state.SetComplexityN(state.range(0));
}

// The reader: parse, repeated-key watch, limits, and every unknown key listed as a problem.
void BM_ReadImportDocument(benchmark::State& state) {
  ReportCatalogueScope catalogue;
  const std::string text = DocumentWithKeys(state.range(0));
  for (auto _ : state) {
    const ImportedConfiguration read = ReadImportDocument(text);
    if (read.problems.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("problems missing");
  }
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_LibraryParse)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ReadImportDocument)->RangeMultiplier(2)->Range(12500, 100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace

BENCHMARK_MAIN();
