// The history of the configuration: every write leaves a revision that can be listed, compared
// and restored. Where it lives: HistoryKeys.h; what a revision records and the bytes of its
// records: HistoryRecords.h; how a write is recorded: RevisionRecorder.h. Here: reading it back.
//
// Every value of the history is read as another program may have left it. A revision whose
// values are missing, of another kind or not records is damaged: the listing leaves it out and
// names it, and no configuration is given back through it; nothing else of the history is lost
// for it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConfigDiff.h"
#include "model/ConfigSnapshot.h"
#include "model/HistoryKeys.h"
#include "model/HistoryRecords.h"
#include "model/RevisionRecorder.h"
#include "model/StoreRevision.h"

class Registry;

// The history as it can be listed, oldest first, and the revisions kept that are damaged.
struct HistoryListing {
  std::vector<RevisionInfo> revisions;
  std::vector<StoreRevision> damaged;
};
HistoryListing ReadHistory(Registry& store);

// The revisions that can be listed, oldest first.
std::vector<RevisionInfo> ListRevisions(Registry& store);

// The configuration of a kept revision, read in one state of the store, with the configuration
// the store holds now in `current` when given. Raises AppError naming the revisions kept when
// that one is not among them, and naming the damaged revision when it is one or the way back to
// it passes one.
ConfigSnapshot ConfigurationAt(Registry& store, StoreRevision revision, StoredConfiguration* current = nullptr);

// Each kept revision's configuration, newest first (the store's own first), read in one state of
// the store in one walk back: what each revision changed is its configuration against the next
// one given. The walk stops at a revision it cannot go back through (a damaged one).
void VisitConfigurations(Registry& store, const std::function<void(StoreRevision, const ConfigSnapshot&)>& visit);

// The revision of a store's history as its number (digits), or nothing for another text.
std::optional<StoreRevision> ParseRevisionNumber(std::string_view text);

// "История изменений конфигурации повреждена (ревизия 12)" (code page 1251).
std::string DamagedRevisionMessage(StoreRevision revision);
// What the listing says of a damaged revision it leaves out (code page 1251).
std::string SkippedRevisionMessage(StoreRevision revision);
