// The history of the configuration: every write leaves a revision that can be listed, compared
// and restored. It lives in the program's own key, which the server never reads:
//
//   Software\Kestrine\Varnel\TarvexWebConfig   HistoryFirst      REG_DWORD  the oldest revision kept
//                                              HistorySize       REG_DWORD  bytes the kept revisions take
//                                              HistoryRevisions  REG_DWORD  how many revisions to keep
//                                                                           (100 when not set; 0 keeps
//                                                                           no history at all)
//                                              HistoryBytes      REG_DWORD  how many bytes they may take
//                                                                           (10 MB when not set)
//   ...\TarvexWebConfig\History\0000000012     Time      REG_SZ      when it was written, UTC
//                                                                    ("2026-12-16T19:51:14Z")
//                                              Account   REG_SZ      the operating system account
//                                              FrontEnd  REG_SZ      "window", "varnelctl set", ...
//                                              Summary   REG_BINARY  what changed, in numbers
//                                              Undo      REG_BINARY  what this revision replaced
//                                              Size      REG_DWORD   the bytes it is counted with
//
// A revision's number is the store revision its write left (see StoreRevision.h). The newest
// revision is the configuration in the store itself; each revision keeps what its write replaced
// (the settings, and the accounts it added, changed or removed as the store held them, with the
// password only in its enciphered text), so the configuration of any kept revision is the
// store's with the newer revisions' replaced parts put back, newest first. A write of one account
// among many thus costs the history that one account, whatever the number of accounts.
//
// The first write to a store without a history (or whose history stopped before its current
// revision: a program without history wrote since) records the state it replaced as the first
// revision. The oldest revisions are dropped while more than HistoryRevisions are kept or they
// take more than HistoryBytes, down to the newest alone; the oldest kept keeps nothing it
// replaced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConfigDiff.h"
#include "model/ConfigSnapshot.h"
#include "model/GeneralSettings.h"
#include "model/StoreRevision.h"
#include "model/UserList.h"

class Registry;

inline constexpr std::string_view HistoryKey = "Software\\Kestrine\\Varnel\\TarvexWebConfig\\History";

inline constexpr std::uint32_t DefaultHistoryRevisions = 100;
inline constexpr std::uint32_t DefaultHistoryBytes = 10 * 1024 * 1024;

// Who writes, and through which front end ("window", "varnelctl user add", ...).
struct ChangeSource {
  std::string frontEnd;
  std::string account;  // the operating system account, code page 1251
};
// The front end with the account this process runs as.
ChangeSource ChangeSourceOf(std::string frontEnd);

// What a revision changed, in numbers (texts in code page 1251).
struct RevisionSummary {
  bool initial = false;  // the state found before the first write with history
  std::uint32_t added = 0;
  std::uint32_t removed = 0;
  std::uint32_t changed = 0;
  std::string changedName;  // the account, when one alone was changed
  std::string addedName;    // the account, when one alone was added
  std::string removedName;  // the account, when one alone was removed
  std::vector<SettingChange> settings;
  std::string note;  // what the front end adds: the revision a rollback went back to
};

struct RevisionInfo {
  StoreRevision number = 0;
  std::string time;  // UTC, "YYYY-MM-DDTHH:MM:SSZ"
  std::string account;
  std::string frontEnd;
  RevisionSummary summary;
};

// The bounds of the history: from the program's key, with their defaults.
struct HistoryBounds {
  std::uint32_t revisions = DefaultHistoryRevisions;
  std::uint32_t bytes = DefaultHistoryBytes;
};
HistoryBounds ReadHistoryBounds(Registry& store);
void WriteHistoryBounds(Registry& store, const HistoryBounds& bounds);

// Records one write. Inside the write transaction, before the write, the recorder is told each
// part the write replaces and reads what the store holds of it; after the write, Commit advances
// the store revision (RecordChange) and records the revision.
class RevisionRecorder {
 public:
  RevisionRecorder(Registry& store, ChangeSource source);

  // The write replaces every account with these.
  void ReplaceAccounts(const TUserListClass& after);
  // The write rewrites the eight settings.
  void ReplaceSettings(const GeneralSettings& after);
  // The write stores this one account in place (a new one last).
  void WriteAccount(const TUserItem& after);
  // The write deletes the account of this stored name.
  void RemoveAccount(std::string_view storedName);
  // A line the revision carries (code page 1251).
  void Note(std::string note) { summary_.note = std::move(note); }

  // Returns the new revision. Raises AppError when the program's key cannot be written.
  StoreRevision Commit();

  // The undo record of an account replaced (public for its encoder).
  struct Entry {
    std::string fold;                 // the name in ANSI capitals
    std::optional<TUserItem> before;  // nothing: the account did not exist
    std::int32_t index = -1;          // where it stood, for one the write removed
  };

 private:
  void Add(Entry entry);

  Registry& store_;
  ChangeSource source_;
  bool keeps_ = true;  // the store keeps a history
  GeneralSettings settingsBefore_;
  std::vector<Entry> entries_;
  bool wholeList_ = false;                // entries_ hold every account before, in order
  std::vector<std::string> orderBefore_;  // the names before, when the write reorders them
  RevisionSummary summary_;
};

// The kept revisions, oldest first.
std::vector<RevisionInfo> ListRevisions(Registry& store);

// The configuration of a kept revision, read in one state of the store, with the configuration
// the store holds now in `current` when given. Raises AppError naming the revisions kept when
// that one is not among them.
ConfigSnapshot ConfigurationAt(Registry& store, StoreRevision revision, StoredConfiguration* current = nullptr);

// The revision of a store's history as its number (digits), or nothing for another text.
std::optional<StoreRevision> ParseRevisionNumber(std::string_view text);
