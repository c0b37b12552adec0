/*
 * Reads recorded revisions back and rebuilds the configuration of a past one. Both walks start
 * from what the store holds now and put back, newest first, the undo record of each revision
 * passed. Each read runs in one transaction, so the number, the list and the records belong to one
 * state of the store. A damaged revision is set apart in the listing, raises an error in
 * ConfigurationAt and ends the walk in VisitConfigurations.
 */
#include "ConfigHistory.h"

#include <algorithm>
#include <limits>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/HistoryUndo.h"
#include "platform/Registry.h"

HistoryListing ReadHistory(Registry& store) {
  RegistryTransaction snapshot(store, Registry::Access::Read);
  HistoryListing listing;
  std::vector<StoreRevision> kept = KeptRevisions(store, ReadStoreRevision(store));
  std::reverse(kept.begin(), kept.end());
  for (const StoreRevision number : kept) {
    if (auto info = ReadRevisionInfo(store, number)) {
      listing.revisions.push_back(std::move(*info));
    } else {
      listing.damaged.push_back(number);
    }
  }
  snapshot.Commit();
  return listing;
}

std::vector<RevisionInfo> ListRevisions(Registry& store) { return ReadHistory(store).revisions; }

ConfigSnapshot ConfigurationAt(Registry& store, StoreRevision revision, StoredConfiguration* current) {
  RegistryTransaction snapshot(store, Registry::Access::Read);
  const StoreRevision now = ReadStoreRevision(store);
  const std::vector<StoreRevision> kept = KeptRevisions(store, now);
  if (kept.empty())
    throw AppError(Ansi("История изменений конфигурации пуста: ее ведет каждое изменение, начиная со следующего"));
  // How many revisions back it lies (numbers count on past the largest to 0).
  const StoreRevision back = now - revision;
  // kept runs from the newest down, so back is also the index of the revision. With 12 down to 8
  // kept, revision 9 gives 3 and passes; 7 gives 5, the size, and is refused. A number ahead of
  // the store's, such as 13, wraps to a huge value and fails the same test.
  if (back >= kept.size()) {
    throw AppError(FormatText(Ansi("Ревизии %s нет в истории: хранятся ревизии с "), std::to_string(revision)) +
                   std::to_string(kept.back()) + Ansi(" по ") + std::to_string(now));
  }
  // The walk below reads the undo records of newer revisions only, so damage to this one needs its
  // own check.
  if (!ReadRevisionInfo(store, revision)) throw AppError(DamagedRevisionMessage(revision));
  StoredConfiguration stored = LoadStoredConfiguration(store);
  ConfigSnapshot state = stored.snapshot;
  AccountPlaces places;
  for (StoreRevision i = 0; i < back; ++i) {
    auto undo = ReadRevisionUndo(store, kept[i]);
    if (!undo) throw AppError(DamagedRevisionMessage(kept[i]));
    PutBack(state, std::move(*undo), &places);
  }
  snapshot.Commit();
  // Filled only once the walk has succeeded: on an error the caller's object stays as it was.
  if (current != nullptr) *current = std::move(stored);
  return state;
}

void VisitConfigurations(Registry& store, const std::function<void(StoreRevision, const ConfigSnapshot&)>& visit) {
  RegistryTransaction snapshot(store, Registry::Access::Read);
  const std::vector<StoreRevision> kept = KeptRevisions(store, ReadStoreRevision(store));
  if (!kept.empty()) {
    ConfigSnapshot state = LoadStoredConfiguration(store).snapshot;
    AccountPlaces places;
    for (std::size_t i = 0; i < kept.size(); ++i) {
      visit(kept[i], state);
      // The oldest is visited but not undone, as no state before it is kept.
      if (i + 1 == kept.size()) break;
      auto undo = ReadRevisionUndo(store, kept[i]);
      if (!undo) break;
      PutBack(state, std::move(*undo), &places);
    }
  }
  snapshot.Commit();
}

std::optional<StoreRevision> ParseRevisionNumber(std::string_view text) {
  // Ten digits stay below 10^10, so the 64-bit value cannot overflow before the range test after
  // the loop.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > std::numeric_limits<StoreRevision>::max()) return std::nullopt;
  return static_cast<StoreRevision>(value);
}

std::string DamagedRevisionMessage(StoreRevision revision) {
  return FormatText(Ansi("История изменений конфигурации повреждена (ревизия %s)"), std::to_string(revision));
}

std::string SkippedRevisionMessage(StoreRevision revision) {
  return FormatText(Ansi("Ревизия %s истории изменений повреждена и не показана"), std::to_string(revision));
}
