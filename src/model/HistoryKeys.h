// Where the configuration's history lives: the program's own key, which the server never reads.
//
//   Software\Kestrine\Varnel\TarvexWebConfig   HistoryRevisions  REG_DWORD  how many revisions to keep
//                                                                           (100 when not set; 0 keeps
//                                                                           no history at all)
//                                              HistoryBytes      REG_DWORD  how many bytes they may take
//                                                                           (10 MB when not set)
//   ...\TarvexWebConfig\History\0000000012     Time      REG_SZ      when it was written, UTC
//                                                                    ("2026-12-16T19:51:14Z")
//                                              Account   REG_SZ      the operating system account
//                                              FrontEnd  REG_SZ      "window", "varnelctl set", ...
//                                              Comment   REG_SZ      what the person said of it
//                                                                    (varnelctl --comment), only
//                                                                    when given; optional
//                                              Summary   REG_BINARY  what changed (HistoryRecords.h)
//                                              Undo      REG_BINARY  what this revision replaced
//
// A revision's key is named by its number, ten digits. The revisions kept are found from the
// store's revision back, key by key (numbers count on past 4294967295 to 0, as the store's
// revision does): the history is the unbroken run of keys that ends at the store's revision, and
// whatever the values of the program's key say, the work is one look-up for each revision kept.
// Earlier versions also wrote HistoryFirst and HistorySize beside the bounds, and Size in each
// revision; they are not read, as what they told is found from the keys themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/HistoryRecords.h"
#include "model/StoreRevision.h"

class Registry;

inline constexpr std::string_view HistoryKey = "Software\\Kestrine\\Varnel\\TarvexWebConfig\\History";

inline constexpr std::uint32_t DefaultHistoryRevisions = 100;
inline constexpr std::uint32_t DefaultHistoryBytes = 10 * 1024 * 1024;

// The bounds of the history: from the program's key, with their defaults for a value that is
// missing or not a REG_DWORD.
struct HistoryBounds {
  std::uint32_t revisions = DefaultHistoryRevisions;
  std::uint32_t bytes = DefaultHistoryBytes;
};
HistoryBounds ReadHistoryBounds(Registry& store);
void WriteHistoryBounds(Registry& store, const HistoryBounds& bounds);

// The revisions kept for the store's revision `current`, newest first: `current` and each one
// before it while it has a key. Empty when `current` has none: the history stopped before it (a
// writer without history wrote since, or another program changed the revision).
std::vector<StoreRevision> KeptRevisions(Registry& store, StoreRevision current);

// A revision's Time, Account, FrontEnd and Summary; nothing when one is missing, not of its
// kind or not a record.
std::optional<RevisionInfo> ReadRevisionInfo(Registry& store, StoreRevision revision);

// What the revision replaced; nothing when its Undo is missing or empty (the oldest revision kept
// keeps none) or not a record.
std::optional<RevisionUndo> ReadRevisionUndo(Registry& store, StoreRevision revision);

// The bytes a revision is counted with: its values with their names, and its key; and of them
// its Undo's.
struct RevisionSize {
  std::uint64_t total = 0;
  std::uint64_t undo = 0;
};
RevisionSize SizeOfRevision(Registry& store, StoreRevision revision);

// Writes a revision's key afresh (whatever a key of that number held goes); returns its size.
RevisionSize WriteRevision(Registry& store, StoreRevision revision, const ChangeSource& source,
                           const RevisionSummary& summary, std::string_view undo);
// The revision keeps nothing it replaced (it has become the oldest kept).
void ForgetUndo(Registry& store, StoreRevision revision);
void DeleteRevision(Registry& store, StoreRevision revision);
// The whole history goes, when there is one.
void DeleteHistory(Registry& store);
