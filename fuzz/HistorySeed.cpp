// Writes the seeds of the history fuzz target into the folder named by its second argument: the
// Summary and Undo values of every revision of the store named by the first (written in the
// first format), and the same records in today's, each behind the byte that says which it is.
#include <filesystem>
#include <fstream>

#include "model/HistoryKeys.h"
#include "model/HistoryRecords.h"
#include "platform/posix/SqliteRegistry.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::filesystem::path folder = argv[2];
  // A copy, so that the store given stays exactly as it is.
  const std::filesystem::path copy = folder / "store.sqlite";
  std::filesystem::copy_file(argv[1], copy, std::filesystem::copy_options::overwrite_existing);
  SqliteRegistry store(copy);
  int count = 0;
  const auto write = [&](char kind, const std::string& bytes) {
    std::ofstream(folder / ("seed-" + std::to_string(count++)), std::ios::binary) << kind << bytes;
  };
  for (const StoreRevision number : KeptRevisions(store, ReadStoreRevision(store))) {
    const auto key = store.OpenKeyReadOnly(std::string(HistoryKey) + "\\" + [&] {
      char text[16];
      std::snprintf(text, sizeof text, "%010u", number);
      return std::string(text);
    }());
    if (!key) continue;
    for (const auto& [name, kind] : {std::pair{"Summary", '\0'}, std::pair{"Undo", '\1'}}) {
      const auto value = store.ReadValue(*key, name);
      if (!value || value->data.empty()) continue;
      write(kind, value->data);
      if (kind == '\0') {
        if (const auto summary = DecodeSummary(value->data)) write(kind, EncodeSummary(*summary));
      } else if (const auto undo = DecodeUndo(value->data)) {
        write(kind, EncodeUndo(*undo));
      }
    }
  }
  return count > 0 ? 0 : 1;
}
