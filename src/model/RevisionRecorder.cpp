/*
 * Compares what the store holds with what a write is about to put there, and turns the difference
 * into undo entries and a summary. ReplaceAccounts, WriteAccount and RemoveAccount read the old
 * accounts from the store, so they must run before the write touches them; the old settings are
 * captured by the constructor. Accounts are matched by upper-cased name, and an entry's index is
 * the account's old place, or -1 when it was changed or added. Commit moves the gathered entries
 * out into one revision, so a recorder serves a single write.
 */
#include "RevisionRecorder.h"

#include <unordered_map>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountStore.h"
#include "model/HistoryKeys.h"
#include "platform/Registry.h"
#include "platform/SystemAccount.h"

namespace {

// Names are compared exactly here although partners are found by upper-cased name, so a change of
// letter case alone counts as a changed account.
bool SameAccount(const TUserItem& a, const TUserItem& b) {
  return a.UserName == b.UserName && a.UserType == b.UserType && a.Password == b.Password && a.AddrList == b.AddrList &&
         a.FullName == b.FullName && a.Reports == b.Reports && a.Enabled == b.Enabled;
}

}  // namespace

ChangeSource ChangeSourceOf(std::string frontEnd) { return {std::move(frontEnd), SystemAccountName()}; }

RevisionRecorder::RevisionRecorder(Registry& store, ChangeSource source)
    : store_(store), source_(std::move(source)), keeps_(ReadHistoryBounds(store).revisions != 0) {
  // Read before the write can alter them: Commit puts these settings into the undo even when
  // ReplaceSettings was not called.
  if (keeps_) settingsBefore_ = LoadGeneralSettings(store).value_or(GeneralSettings{});
}

// Callers raise summary_.changed after this call, so a count of 0 here marks the first changed
// account, whose old name is kept. The name is copied before the entry is moved away.
void RevisionRecorder::Add(Entry entry) {
  if (entry.before && !entry.before->UserName.empty() && entry.index < 0 && summary_.changed == 0) {
    summary_.changedName = entry.before->UserName;
  }
  entries_.push_back(std::move(entry));
}

void RevisionRecorder::ReplaceAccounts(const TUserListClass& after) {
  if (!keeps_) return;
  TUserListClass stored;
  stored.LoadFromRegistry(store_);
  std::unordered_map<std::string, std::size_t> beforeByFold, afterByFold;
  std::vector<std::string> beforeNames, beforeFolds;
  bool repeated = false;
  for (std::size_t i = 0; i < stored.Items.size(); ++i) {
    // Copied, because the items are moved into entries_ below while their names are still needed
    // for the summary and the old order.
    beforeNames.push_back(stored.Items[i]->UserName);
    beforeFolds.push_back(AnsiUpperCase(beforeNames.back()));
    // The emplace stands before the "||" so that it runs even once a repeat was found.
    repeated = !beforeByFold.emplace(beforeFolds.back(), i).second || repeated;
  }
  for (std::size_t j = 0; j < after.Items.size(); ++j) {
    repeated = !afterByFold.emplace(AnsiUpperCase(after.Items[j]->UserName), j).second || repeated;
  }
  if (repeated) {
    // Names that repeat in some letter case (another program stored them): the whole list.
    entries_.clear();
    summary_.added = static_cast<std::uint32_t>(after.Items.size());
    summary_.removed = static_cast<std::uint32_t>(stored.Items.size());
    summary_.changed = 0;
    for (std::size_t i = 0; i < stored.Items.size(); ++i) {
      entries_.push_back({beforeFolds[i], std::move(*stored.Items[i]), static_cast<std::int32_t>(i)});
    }
    // Tells the undo that entries_ is the complete former list and not a set of differences.
    wholeList_ = true;
    return;
  }
  std::int64_t lastPlace = -1;
  bool reordered = false;
  for (std::size_t i = 0; i < stored.Items.size(); ++i) {
    const auto partner = afterByFold.find(beforeFolds[i]);
    if (partner == afterByFold.end()) {
      if (summary_.removed++ == 0) summary_.removedName = beforeNames[i];
      entries_.push_back({beforeFolds[i], std::move(*stored.Items[i]), static_cast<std::int32_t>(i)});
      continue;
    }
    // The surviving accounts must keep rising places in the new list. Stored A, B, C against new
    // C, A, B gives places 1, 2, 0, and 0 < 2 marks a reorder; against A, X, C it gives 0, 2,
    // which is no reorder.
    reordered = reordered || static_cast<std::int64_t>(partner->second) < lastPlace;
    lastPlace = static_cast<std::int64_t>(partner->second);
    if (!SameAccount(*stored.Items[i], *after.Items[partner->second])) {
      Add({beforeFolds[i], std::move(*stored.Items[i]), -1});
      ++summary_.changed;
    }
  }
  for (const auto& user : after.Items) {
    std::string fold = AnsiUpperCase(user->UserName);
    if (beforeByFold.find(fold) == beforeByFold.end()) {
      if (summary_.added++ == 0) summary_.addedName = user->UserName;
      // No former account is attached, which marks the name as one that did not exist before the
      // write.
      entries_.push_back({std::move(fold), std::nullopt, -1});
    }
  }
  if (reordered) orderBefore_ = std::move(beforeNames);
}

void RevisionRecorder::ReplaceSettings(const GeneralSettings& after) {
  if (!keeps_) return;
  // A second call replaces the earlier differences instead of adding to them.
  summary_.settings.clear();
  for (const std::string& name : GeneralSettingNames()) {
    std::string before = GeneralSettingText(settingsBefore_, name);
    std::string now = GeneralSettingText(after, name);
    if (before != now) summary_.settings.push_back({name, std::move(before), std::move(now)});
  }
}

// An account identical to the stored one leaves neither an entry nor a count.
void RevisionRecorder::WriteAccount(const TUserItem& after) {
  if (!keeps_) return;
  std::optional<TUserItem> stored = LoadAccount(store_, after.UserName);
  if (!stored) {
    if (summary_.added++ == 0) summary_.addedName = after.UserName;
    entries_.push_back({AnsiUpperCase(after.UserName), std::nullopt, -1});
  } else if (!SameAccount(*stored, after)) {
    Add({AnsiUpperCase(after.UserName), std::move(stored), -1});
    ++summary_.changed;
  }
}

void RevisionRecorder::RemoveAccount(std::string_view storedName) {
  if (!keeps_) return;
  std::optional<TUserItem> stored = LoadAccount(store_, storedName);
  if (!stored) return;
  // Its place among the accounts as they load: in the order of their password values.
  std::int32_t index = 0;
  if (const auto users = store_.OpenKeyReadOnly(UsersKey)) {
    for (const std::string& name : store_.GetValueNames(*users)) {
      if (name.empty()) continue;
      // With value names "", "Anna", "Boris", removing "boris" skips the empty name, counts Anna
      // and stops at index 1.
      if (AnsiSameText(name, storedName)) break;
      ++index;
    }
  }
  if (summary_.removed++ == 0) summary_.removedName = stored->UserName;
  entries_.push_back({AnsiUpperCase(storedName), std::move(stored), index});
}

StoreRevision RevisionRecorder::Commit() {
  // The bounds are read again, so limits changed since construction apply. If history was off at
  // construction nothing was gathered, and no undo can be written even if it is on now.
  const HistoryBounds bounds = ReadHistoryBounds(store_);
  if (!keeps_ || bounds.revisions == 0) {
    // No history: none is left behind either, not even an old one.
    DeleteHistory(store_);
    return RecordChange(store_);
  }
  const StoreRevision before = ReadStoreRevision(store_);
  // The revisions kept after this write, newest first, with their sizes.
  std::vector<StoreRevision> numbers{static_cast<StoreRevision>(before + 1)};
  // One slot for the new revision, filled once it is written; sizes[i] must stay the size of
  // numbers[i].
  std::vector<RevisionSize> sizes(1);
  for (const StoreRevision number : KeptRevisions(store_, before)) {
    numbers.push_back(number);
    sizes.push_back(SizeOfRevision(store_, number));
  }
  if (numbers.size() == 1) {
    // The state found: the first revision, with nothing before it.
    DeleteHistory(store_);
    RevisionSummary initial;
    initial.initial = true;
    numbers.push_back(before);
    sizes.push_back(WriteRevision(store_, before, ChangeSource{}, initial, {}));
  }
  // Where the store keeps no transaction across keys (the registry), each step leaves a history
  // that still describes the store: the revision is written before the store's revision moves
  // to it, and the oldest go, oldest first, only after that.
  const StoreRevision next = numbers.front();
  // A name is kept just for a count of exactly 1; with several accounts the first one's name would
  // mislead.
  if (summary_.changed != 1) summary_.changedName.clear();
  if (summary_.added != 1) summary_.addedName.clear();
  if (summary_.removed != 1) summary_.removedName.clear();
  const RevisionUndo undo{settingsBefore_, wholeList_, std::move(entries_), std::move(orderBefore_)};
  sizes.front() = WriteRevision(store_, next, source_, summary_, EncodeUndo(undo));
  // The undo was filed under `next`, so the store must arrive at that same number; otherwise the
  // revision would describe another state.
  if (RecordChange(store_) != next) throw AppError(SaveRefusedMessage());

  std::uint64_t total = 0;
  for (const RevisionSize& size : sizes) total += size.total;
  std::size_t count = numbers.size();
  std::uint64_t forgotten = 0;  // of the oldest kept's Undo, already left out of `total`
  // Example with a limit of 100 bytes and sizes (total/undo) 40/30, 50/30, 60/20, newest first:
  // 150 is too much, so the last goes (90) and the middle one, now oldest, loses its undo (60).
  // Were the middle one dropped too, just its remaining 20 would be subtracted, which is what
  // `forgotten` ensures.
  while (count > 1 && (count > bounds.revisions || total > bounds.bytes)) {
    total -= sizes[count - 1].total - forgotten;
    --count;
    // The oldest kept keeps nothing it replaced: there is nothing before it to go back to.
    forgotten = sizes[count - 1].undo;
    total -= forgotten;
  }
  if (count == numbers.size()) return next;
  // The test sees i before the decrement: with 5 revisions and count 2, indexes 4, 3, 2 are
  // deleted.
  for (std::size_t i = numbers.size(); i-- > count;) DeleteRevision(store_, numbers[i]);
  ForgetUndo(store_, numbers[count - 1]);
  return next;
}
