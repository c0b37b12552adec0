// Recording one write in the configuration's history (HistoryKeys.h): what it replaced, so that
// the revision before it can be given back, and a summary of what it changed.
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
// take more than HistoryBytes, counted from the revisions themselves, down to the newest alone;
// the oldest kept keeps nothing it replaced. Whatever the history holds, a damaged revision
// included, the write goes on and leaves every other revision as it found it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/GeneralSettings.h"
#include "model/HistoryRecords.h"
#include "model/StoreRevision.h"
#include "model/UserList.h"

class Registry;

// The front end with the account this process runs as.
ChangeSource ChangeSourceOf(std::string frontEnd);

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

  using Entry = AccountUndo;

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
