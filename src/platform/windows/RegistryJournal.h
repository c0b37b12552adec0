// The recovery journal of the Windows store and the switch of replaced keys.
//
// The registry has no transaction across keys that works everywhere (Wine's transacted calls do
// nothing), and the server reads the keys without knowing of this journal. So a write
// transaction never changes what the server reads piece by piece where that would show it a
// mix:
//
// - A key the transaction replaces (deleted and written anew: the user accounts at every save)
//   is "staged": its new content goes into a sibling key "<name>.TarvexWebConfig-new", which the
//   server never reads, created with the live key's security descriptor. The live key is not
//   touched before the commit.
// - Other changes (a value rewritten in place, a key created) are made in place, each after a
//   numbered record of what stood there before ("r00000000", ..., each marked "Done" once
//   complete), so that they can be undone.
// - At the commit the details key of the accounts ("UsersInfo", staged with its accounts key
//   "Users") first receives the old details of the accounts that leave ("carried"; their names
//   are recorded as "c<n>"), so that a reader who still sees the old accounts finds every one's
//   details; they are written with the transaction's own values, which the store holds until
//   then (WinRegistry). Then "State" is written: the commit point.
// - The switch, in this order: the details key, then the accounts key, each by two renames
//   (live -> "<name>.TarvexWebConfig-old", new -> live), then the order records of the new keys.
//   Between the renames of one key a reader finds that key missing, for one registry call; a
//   reader between the two keys' switches sees the old accounts with the new details (and the
//   carried old details of those that leave).
// - The old keys stay ("<name>.TarvexWebConfig-old"), so that a reader who opened one before the
//   switch reads it whole (a deleted key answers its open handles ERROR_KEY_DELETED at once);
//   the next switch of that key (a later save, or the recovery of one) drops them just before
//   it renames the live key in their place. The carried values stay in the details key,
//   listed under "Leftovers" beside the journal and passed over by the program's own reads,
//   until the next switch of that key takes them away with the old key: a reader who took the
//   old accounts just before the switch still finds their details, and a reader listing the
//   details key never sees values vanish under it (deleting values shifts the listing and makes
//   a reader skip others). The journal is deleted last.
//
// A journal found by the next process (the writer died) is recovered under the lock: with
// "State" it is rolled forward (each step is judged by which keys exist, so a repeated step is
// harmless), without it undone (records newest first, staged new keys deleted). Recovery reports
// whether what the server reads may have changed, so that the server is told to reload. A death
// during recovery is recovered again in the same way.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/windows/RegistryCalls.h"
#include "platform/windows/ValueOrder.h"

class RegistryJournal {
 public:
  // `full`: the journal key's full path.
  RegistryJournal(std::wstring full, reg::KeyCache& keys, ValueOrder& order)
      : full_(std::move(full)), leftovers_(reg::Parent(full_) + L"\\Leftovers"), keys_(keys), order_(order) {}

  // ---- inside a write transaction ----

  // Where the key `rel` (relative to the store's root) lives while the transaction runs: in its
  // staged new key when a staged key holds it, else in place.
  std::wstring Target(const std::wstring& rel) const;
  // Whether the key is the transaction's own: created by it or in a staged new key. Its writes
  // need no record.
  bool IsOwn(const std::wstring& rel) const;
  // Whether the key lies in a staged new key.
  bool IsStaged(const std::wstring& rel) const;
  // Before a missing key is created: its record. ERROR_SUCCESS or why it cannot be written.
  LONG RecordCreated(const std::wstring& rel);
  // Before a value of a key that is not the transaction's own is written.
  LONG RecordValue(const std::wstring& rel, const std::wstring& name, const std::optional<reg::RawValue>& old);
  // The key will be replaced: it is staged (recorded first), its new content written apart.
  LONG Stage(const std::wstring& rel);
  // Makes the staged new key that holds `rel` when it does not exist yet.
  LONG MakeStaged(const std::wstring& rel);

  struct Mark {
    std::size_t records = 0;
    std::size_t staged = 0;
  };
  Mark Position() const { return {covered_.size(), staged_.size()}; }
  // Undoes what was done since the mark (a nested transaction's rollback).
  void UndoTo(Mark mark);

  // The names (in capitals) the transaction wrote into one of its own keys, by the key's place;
  // null when none.
  using Names = std::unordered_set<std::wstring>;
  using Written = std::function<const Names*(const std::wstring& target)>;
  // A value with its name in capitals.
  struct NamedValue {
    std::wstring upper;
    reg::RawValue value;
  };
  // A new details key with the old details it carries (of the accounts that leave).
  struct Carried {
    std::wstring target;  // the new key's place, relative to the store's root
    std::vector<NamedValue> values;
  };
  // Writes what the transaction still holds of its own keys' values, and the carried values
  // into their details keys, before the commit point; ERROR_SUCCESS or why it could not.
  using WriteOwn = std::function<LONG(std::vector<Carried>& carried)>;
  // Commits: the values written (WriteOwn) with the carried details, the commit point, the
  // switch, the leftovers dropped, the journal deleted. Raises AppError when the values or the
  // commit point cannot be written (everything is undone then) or when the switch fails after
  // it (the journal stays for the next process to finish).
  void Commit(const Written& written, const WriteOwn& writeOwn);
  // Undoes everything the transaction did.
  void Rollback();

  // The carried values still in the details keys, by key (relative path in capitals): names in
  // capitals. The program's reads pass them over. Read from their list when first asked for
  // after ForgetLeftovers.
  const std::map<std::wstring, std::set<std::wstring>>& Hidden();
  // What is known of the carried values is read again when next asked for: at every taking of
  // the lock, since another process may have switched the keys since.
  void ForgetLeftovers() { reviewed_ = false; }
  // Reads the list of carried values; with `dropNow` (before a value is written in place into
  // such a key) deletes them and the list. Under the lock.
  void ReviewLeftovers(bool dropNow = false);

  // Completes or undoes the journal a dead process left behind. When what the server reads may
  // have changed, calls `changed` before the journal is deleted (a death before that recovers
  // and calls it again). Raises AppError when it cannot.
  void Recover(const std::function<void()>& changed);

 private:
  struct Staged {
    std::wstring live;   // relative to the store's root
    std::wstring upper;  // the same in capitals
    bool made = false;   // its new key exists
  };
  // The staged key's paths: its new content and the old key during the switch.
  static std::wstring NewPath(const std::wstring& live);
  static std::wstring OldPath(const std::wstring& live);

  LONG OpenJournal();
  LONG WriteStagedList();
  LONG WriteRecord(DWORD kind, const std::wstring& rel, const std::function<LONG(HKEY)>& fill);
  // Undoes the records [first, count) newest first and removes them.
  void UndoRecords(std::size_t first, std::size_t count);
  void DropStaged(const Staged& staged);
  // Reads the old details of the accounts that leave, for the new details key.
  LONG Carry(std::size_t details, std::size_t accounts, const Written& written, Carried& carried);
  // The switch and the dropping of leftovers, from the journal's own lists: repeated, it does
  // what is left. `carried`: the names of the carried values by staged key, when the caller
  // holds them (else read from the journal). Whether a key the server reads changed.
  bool RollForward(const std::vector<Staged>& staged, HKEY journal,
                   const std::map<std::size_t, std::vector<std::wstring>>* carried = nullptr);
  void Close();

  std::wstring full_;
  std::wstring leftovers_;  // the list of carried values left after the last switch
  std::map<std::wstring, std::set<std::wstring>> hidden_;
  bool reviewed_ = false;  // hidden_ holds what the list says
  reg::KeyCache& keys_;
  ValueOrder& order_;
  bool open_ = false;                  // the journal key exists for this transaction
  std::vector<std::wstring> covered_;  // per record: the key (capitals) it created, or empty
  std::vector<Staged> staged_;
};
