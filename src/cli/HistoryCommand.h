// The configuration's history on the command line: `history` lists the revisions, `diff REV
// [REV2]` compares a revision with the store or with another revision, `rollback REV` makes the
// store's configuration that of a revision again, as a new revision.
//
// `history --json` prints one line, an array of the kept revisions, oldest first:
//
//   [ { "revision": 12, "time": "2026-12-16T22:51:14+03:00",   // local time with its offset
//       "time_utc": "2026-12-16T19:51:14Z", "account": "root", "front_end": "varnelctl set",
//       "summary": "ServerTCPPort 6110 → 6111", "initial": false } ]
//
// A revision's summary counts the accounts added, removed and changed and names each setting
// changed with its values; a password is never part of it.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "cli/ConfigDocument.h"
#include "cli/StoreChange.h"
#include "model/ConfigDiff.h"
#include "model/ConfigHistory.h"

class Registry;

// The one-line summary of a revision (UTF-8): "+2 учетные записи, −1; ServerTCPPort 6110 → 6111".
std::string SummaryText(const RevisionSummary& summary);

// A UTC time of the history ("2026-12-16T19:51:14Z") in the local zone: for people
// "2026-12-16 22:51:14", else ISO 8601 with the zone's offset. The text as it stands when it
// is not such a time.
std::string LocalTimeText(std::string_view utc, bool iso);

// `history`.
void PrintHistory(std::ostream& out, const std::vector<RevisionInfo>& revisions, bool json);

// The revision a `diff` or `rollback` argument names. Raises AppError for another text.
StoreRevision RevisionArgument(std::string_view argument);

// `diff REV [REV2]`: the configuration of `from` against that of `to`, or against the store's
// when `to` is not given. Returns whether they differ.
bool PrintRevisionDiff(std::ostream& out, Registry& store, StoreRevision from, std::optional<StoreRevision> to,
                       bool json);

// `rollback REV`: the change that gives the store the configuration of the revision, prepared in
// the write transaction (see ApplyChange), and what it changes. The Administrator keeps its
// current password.
class RollbackChange {
 public:
  RollbackChange(Registry& store, StoreRevision revision) : store_(store), revision_(revision) {}

  StoreChange Prepare();
  // What the rollback changed (or would change, for a dry run): for people, or as JSON.
  void Print(std::ostream& out, bool changed, bool dryRun, bool json) const;

 private:
  Registry& store_;
  StoreRevision revision_;
  StoreRevision next_ = 0;  // the revision the rollback leaves
  GeneralSettings currentSettings_, settings_;
  TUserListClass currentUsers_, users_;
  ConfigDiff diff_;
};
