// libFuzzer: import documents mutated from exports, through the document reader. Whatever the
// bytes, the reader ends with a verdict (no crash, no hang, bounded memory); a document it
// accepts exports again to a document it accepts as the same configuration.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "document/ConfigDocument.h"
#include "document/ConfigDocumentReader.h"
#include "model/ReportCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ReportCatalogueScope catalogue;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ImportedConfiguration read = ReadImportDocument(text);
  if (!read.problems.empty()) return 0;
  const std::string again = ExportDocument(read.settings, *read.users);
  const ImportedConfiguration reread = ReadImportDocument(again, read.users.get());
  if (!reread.problems.empty() || !(reread.settings == read.settings) || !SameAccounts(*reread.users, *read.users)) {
    std::abort();
  }
  return 0;
}
