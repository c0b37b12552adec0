// The configuration's history on the command line: `varnelctl history` lists the revisions,
// `diff REV [REV2]` compares a revision with the store or with another revision, `rollback REV`
// makes the store's configuration that of a revision again, as a new revision.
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
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/commands/Command.h"
#include "model/StoreRevision.h"

class Registry;

// The revision a `diff` or `rollback` argument names. Raises AppError for another text.
StoreRevision RevisionArgument(std::string_view argument);

// `diff REV [REV2]`: the configuration of `from` against that of `to`, or against the store's
// when `to` is not given. Returns whether they differ.
bool PrintRevisionDiff(std::ostream& out, Registry& store, StoreRevision from, std::optional<StoreRevision> to,
                       bool json);

std::unique_ptr<Command> MakeHistoryCommand();
// Rolls back to a revision as a new revision; the Administrator keeps its current password.
std::unique_ptr<Command> MakeRollbackCommand();
// `revert REV`: the change of one revision undone, merged onto what is stored now.
std::unique_ptr<Command> MakeRevertCommand();
