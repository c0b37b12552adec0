// The import document's reader against the JSON library's own parser on the same text, in the
// same run, in two shapes: one object of N unknown keys in the settings, N up to 100,000; and an
// export of N accounts (an array of N objects, each with its password), read against the store
// that holds them, as `import` of an unchanged document reads it. The reader must stay linear in
// the document's size (its complexity is fitted over N), and within 1 s at 100,000.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "BenchSupport.h"
#include "document/ConfigDocument.h"
#include "document/ConfigDocumentReader.h"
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

// The export of N accounts and the accounts themselves, as the store holds them.
struct AccountsDocument {
  ReportCatalogueScope catalogue;
  TUserListClass stored;
  std::string text;
  explicit AccountsDocument(std::int64_t accounts) {
    bench::FillUsers(stored, static_cast<int>(accounts));
    text = ExportDocument(GeneralSettings{}, stored);
  }
};

// Baseline: the library's parser alone, building the value of the same export.
void BM_ReadAccounts_Baseline(benchmark::State& state) {
  const AccountsDocument document(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(document.text));
  state.SetComplexityN(state.range(0));
}

// The reader on the export: every account read, checked and compared with the stored one.
void BM_ReadAccounts(benchmark::State& state) {
  const AccountsDocument document(state.range(0));
  for (auto _ : state) {
    const ImportedConfiguration read = ReadImportDocument(document.text, &document.stored);
    if (!read.problems.empty() || read.users->Count() != document.stored.Count()) state.SkipWithError("not read");
  }
  state.SetComplexityN(state.range(0));
}

void AccountCounts(benchmark::internal::Benchmark* b) {
  b->RangeMultiplier(2)->Range(12500, 100000)->Apply(bench::Paired)->Complexity();
}
BENCHMARK(BM_ReadAccounts)->Apply(AccountCounts);
BENCHMARK(BM_ReadAccounts_Baseline)->Apply(AccountCounts);

}  // namespace

int main(int argc, char** argv) { return bench::RunAll(argc, argv); }
