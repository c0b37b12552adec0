// libFuzzer: the history's Summary and Undo values mutated from real ones (the first byte of an
// input says which of the two the rest is), through their decoding and going back one revision.
// Whatever the bytes, decoding ends with a record or with nothing (no crash, no hang, bounded
// memory); a record it gives encodes to bytes that decode and encode again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/HistoryRecords.h"
#include "model/HistoryUndo.h"

namespace {

template <typename Record, typename Decode, typename Encode>
void RoundTrip(std::string_view bytes, Decode decode, Encode encode, void (*use)(Record)) {
  const std::optional<Record> record = decode(bytes);
  if (!record) return;
  const std::string once = encode(*record);
  const std::optional<Record> again = decode(once);
  if (!again || encode(*again) != once) std::abort();
  use(std::move(*record));
}

void GoBack(RevisionUndo undo) {
  ConfigSnapshot state;
  state.users.push_back(TUserItem{"Administrator", "Administrator", "adm", 0, "", "", true});
  state.users.push_back(TUserItem{"ivan", "", "", 2, "", "1.2;", false});
  PutBack(state, std::move(undo));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    RoundTrip<RevisionUndo>(bytes, DecodeUndo, EncodeUndo, GoBack);
  } else {
    RoundTrip<RevisionSummary>(bytes, DecodeSummary, EncodeSummary, [](RevisionSummary) {});
  }
  return 0;
}
