/*
 * Keeps the past configurations of the store as steps backwards: each revision holds a summary for
 * display and an Undo value with what it replaced. An older configuration is rebuilt from the
 * stored one by putting back the Undo of one revision after another, newest first.
 * RevisionRecorder compares new values with what the store still holds, so it must be created and
 * told of a change before that change is written. Its Commit then writes the revision, moves the
 * store's revision number and drops the oldest revisions beyond the bounds.
 */
#include "ConfigHistory.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <unordered_map>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountStore.h"
#include "model/PasswordCipher.h"
#include "platform/Registry.h"
#include "platform/SystemAccount.h"

namespace {

constexpr std::string_view kFirst = "HistoryFirst";
constexpr std::string_view kSize = "HistorySize";
constexpr std::string_view kRevisions = "HistoryRevisions";
constexpr std::string_view kBytes = "HistoryBytes";
constexpr std::string_view kTime = "Time";
constexpr std::string_view kAccount = "Account";
constexpr std::string_view kFrontEnd = "FrontEnd";
constexpr std::string_view kSummary = "Summary";
constexpr std::string_view kUndo = "Undo";
constexpr std::string_view kRevisionSize = "Size";

// HistoryFirst of a store that keeps no history (the value cannot be deleted on every store).
constexpr std::uint32_t kNone = std::numeric_limits<std::int32_t>::max();
// The layout of the binary values; a value of another version is refused as damaged.
constexpr std::uint32_t kFormat = 1;
// What a revision is counted with besides its values' bytes: its key and their names.
constexpr std::uint32_t kRevisionOverhead = 64;

// The number is padded with zeros to ten digits, so revision 7 gets the key 0000000007 and the
// keys sort in the order of their numbers. Ten digits are enough for a 32-bit number, and the
// buffer has room for them and the closing zero.
std::string RevisionPath(StoreRevision revision) {
  char number[16];
  std::snprintf(number, sizeof number, "%010u", static_cast<unsigned>(revision));
  return std::string(HistoryKey) + "\\" + number;
}

std::string DamagedMessage(StoreRevision revision) {
  return FormatText(Ansi("История изменений конфигурации повреждена (ревизия %s)"), std::to_string(revision));
}

std::string UtcNow() {
  using namespace std::chrono;
  // Cut to whole seconds first, so that the time of day left after taking off the days has no
  // fraction to print.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

// ---- the binary values: numbers as 4 bytes little-endian, texts with their length first ----

class Encoder {
 public:
  // The lowest byte goes first, whatever the byte order of the machine: 258 becomes 02 01 00 00.
  void Number(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
  // A negative number keeps its bit pattern, so -1 is stored as four bytes FF and Decoder::Signed
  // turns it back into -1.
  void Signed(std::int32_t value) { Number(static_cast<std::uint32_t>(value)); }
  void Text(std::string_view text) {
    Number(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
  }
  // Moves the buffer out, so an Encoder is used for one value and not after this call.
  std::string Take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Reads back what Encoder wrote, in the same order of calls. It holds only a view, so the bytes
// must outlive it. A read past the end, or bytes left over at End, raises an AppError that names
// the revision.
class Decoder {
 public:
  Decoder(std::string_view bytes, StoreRevision revision) : bytes_(bytes), revision_(revision) {}
  std::uint32_t Number() {
    Need(4);
    std::uint32_t value = 0;
    // Each byte goes through unsigned char first; where char is signed, a byte above 7F would
    // otherwise widen to a negative number and set all the higher bits.
    for (int i = 0; i < 4; ++i)
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    return value;
  }
  std::int32_t Signed() { return static_cast<std::int32_t>(Number()); }
  std::string Text() {
    const std::uint32_t size = Number();
    // The length comes from the stored bytes, so it is checked before the text is cut out; substr
    // alone would silently return a shorter text.
    Need(size);
    std::string text(bytes_.substr(pos_, size));
    pos_ += size;
    return text;
  }
  void End() const {
    // Bytes left over mean that the value was not written in the layout just read, even though
    // every single read succeeded.
    if (pos_ != bytes_.size()) throw AppError(DamagedMessage(revision_));
  }

 private:
  void Need(std::size_t size) const {
    // pos_ never passes the end, so this subtraction cannot wrap; adding size to pos_ instead
    // could overflow where size_t has 32 bits.
    if (bytes_.size() - pos_ < size) throw AppError(DamagedMessage(revision_));
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
  StoreRevision revision_;
};

// The fields carry no names or tags, so DecodeAccount must read them in exactly this order. The
// user name has to come before the password, which is enciphered and deciphered with it.
void EncodeAccount(Encoder& out, const TUserItem& user) {
  out.Text(user.UserName);
  out.Signed(user.UserType);
  out.Text(EncodePassword(user.UserName, user.Password));
  out.Text(user.AddrList);
  out.Text(user.FullName);
  out.Text(user.Reports);
  out.Number(user.Enabled ? 1 : 0);
}

TUserItem DecodeAccount(Decoder& in) {
  TUserItem user;
  user.UserName = in.Text();
  user.UserType = in.Signed();
  // Needs user.UserName already filled in by the first read above.
  user.Password = DecodePassword(user.UserName, in.Text());
  user.AddrList = in.Text();
  user.FullName = in.Text();
  user.Reports = in.Text();
  user.Enabled = in.Number() != 0;
  return user;
}

// DecodeSettings must mirror this order. A setting added here changes the layout of every Undo
// value, so kFormat has to change with it, or older values would be read out of step.
void EncodeSettings(Encoder& out, const GeneralSettings& s) {
  out.Number(s.RegRequest ? 1 : 0);
  out.Number(s.SvodnRep ? 1 : 0);
  out.Text(s.ComputerName);
  out.Signed(s.PeriodAllSmena);
  out.Signed(s.ServerTCPPort);
  out.Signed(s.ClientTCPPort);
  out.Number(s.UseDCOM ? 1 : 0);
  out.Number(s.ClientTab ? 1 : 0);
}

GeneralSettings DecodeSettings(Decoder& in) {
  GeneralSettings s;
  s.RegRequest = in.Number() != 0;
  s.SvodnRep = in.Number() != 0;
  s.ComputerName = in.Text();
  s.PeriodAllSmena = in.Signed();
  s.ServerTCPPort = in.Signed();
  s.ClientTCPPort = in.Signed();
  s.UseDCOM = in.Number() != 0;
  s.ClientTab = in.Number() != 0;
  return s;
}

std::string EncodeSummary(const RevisionSummary& summary) {
  Encoder out;
  out.Number(kFormat);
  out.Number(summary.initial ? 1 : 0);
  out.Number(summary.added);
  out.Number(summary.removed);
  out.Number(summary.changed);
  out.Text(summary.changedName);
  out.Text(summary.addedName);
  out.Text(summary.removedName);
  out.Number(static_cast<std::uint32_t>(summary.settings.size()));
  for (const SettingChange& change : summary.settings) {
    out.Text(change.name);
    out.Text(change.before);
    out.Text(change.after);
  }
  out.Text(summary.note);
  return out.Take();
}

RevisionSummary DecodeSummary(std::string_view bytes, StoreRevision revision) {
  Decoder in(bytes, revision);
  // The version is read before anything else, because the meaning of all later bytes depends on
  // it.
  if (in.Number() != kFormat) throw AppError(DamagedMessage(revision));
  RevisionSummary summary;
  summary.initial = in.Number() != 0;
  summary.added = in.Number();
  summary.removed = in.Number();
  summary.changed = in.Number();
  summary.changedName = in.Text();
  summary.addedName = in.Text();
  summary.removedName = in.Text();
  const std::uint32_t settings = in.Number();
  // The count is not used to reserve memory. If it is damaged and far too large, the loop still
  // ends: each round reads at least three lengths, and the Decoder throws once the bytes run out.
  for (std::uint32_t i = 0; i < settings; ++i) {
    SettingChange change;
    change.name = in.Text();
    change.before = in.Text();
    change.after = in.Text();
    summary.settings.push_back(std::move(change));
  }
  summary.note = in.Text();
  in.End();
  return summary;
}

// What a revision replaced, as its Undo value holds it.
struct Undo {
  // Kept whole even when no setting changed, so going back simply overwrites all of them.
  GeneralSettings settings;
  bool wholeList = false;  // `entries` are every account before, in order
  // An entry takes one of three forms. Without `before`, the revision added the account; with
  // `before` and index -1, it changed the account in place; with `before` and an index from 0 up,
  // it removed the account that stood at that place.
  std::vector<RevisionRecorder::Entry> entries;
  std::vector<std::string> order;  // the names before, when the write reordered them
};

std::string EncodeUndo(const Undo& undo) {
  Encoder out;
  out.Number(kFormat);
  EncodeSettings(out, undo.settings);
  out.Number(undo.wholeList ? 1 : 0);
  out.Number(static_cast<std::uint32_t>(undo.entries.size()));
  for (const RevisionRecorder::Entry& entry : undo.entries) {
    out.Text(entry.fold);
    // This flag tells DecodeUndo whether an account follows or the index comes next.
    out.Number(entry.before ? 1 : 0);
    if (entry.before) EncodeAccount(out, *entry.before);
    out.Signed(entry.index);
  }
  out.Number(static_cast<std::uint32_t>(undo.order.size()));
  for (const std::string& name : undo.order) out.Text(name);
  return out.Take();
}

Undo DecodeUndo(std::string_view bytes, StoreRevision revision) {
  Decoder in(bytes, revision);
  if (in.Number() != kFormat) throw AppError(DamagedMessage(revision));
  Undo undo;
  undo.settings = DecodeSettings(in);
  undo.wholeList = in.Number() != 0;
  const std::uint32_t entries = in.Number();
  for (std::uint32_t i = 0; i < entries; ++i) {
    RevisionRecorder::Entry entry;
    entry.fold = in.Text();
    if (in.Number() != 0) entry.before = DecodeAccount(in);
    entry.index = in.Signed();
    undo.entries.push_back(std::move(entry));
  }
  const std::uint32_t order = in.Number();
  for (std::uint32_t i = 0; i < order; ++i) undo.order.push_back(in.Text());
  in.End();
  return undo;
}

// Puts back into `state` (the configuration of a revision) what that revision replaced, which
// gives the configuration of the revision before it.
void PutBack(ConfigSnapshot& state, Undo undo) {
  // The settings are put back first, since the whole-list case below returns early.
  state.settings = std::move(undo.settings);
  if (undo.wholeList) {
    // The stored list replaces the present one completely; matching by name would be ambiguous
    // when names repeat.
    state.users.clear();
    for (auto& entry : undo.entries) {
      if (entry.before) state.users.push_back(std::move(*entry.before));
    }
    return;
  }
  std::unordered_map<std::string, std::size_t> byFold;
  for (std::size_t i = 0; i < state.users.size(); ++i) byFold.emplace(AnsiUpperCase(state.users[i].UserName), i);
  // Accounts are only marked here and left out later. Erasing them at once would shift the
  // positions that byFold holds.
  std::vector<bool> gone(state.users.size(), false);
  // The accounts the revision removed, with the places they stood in.
  std::vector<std::pair<std::int64_t, TUserItem>> back;
  for (auto& entry : undo.entries) {
    const auto found = byFold.find(entry.fold);
    const bool there = found != byFold.end() && !gone[found->second];
    if (!entry.before) {
      // The revision added this account, so it did not exist before.
      if (there) gone[found->second] = true;
    } else if (entry.index < 0 && there) {
      // A changed account is overwritten where it stands and keeps its place. byFold stays right
      // even if the letter case of the name goes back, as its keys are in capitals.
      state.users[found->second] = std::move(*entry.before);
    } else {
      // The entry gives the account a place of its own, so a copy now standing under the same name
      // is dropped rather than kept twice.
      if (there) gone[found->second] = true;
      // An account marked as changed but not found in the list has no known place; the largest
      // number puts it at the end.
      back.emplace_back(entry.index < 0 ? std::numeric_limits<std::int64_t>::max() : entry.index,
                        std::move(*entry.before));
    }
  }
  // The merge below needs rising places. The sort is stable, so accounts with the same place keep
  // the order of their entries.
  std::stable_sort(back.begin(), back.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<TUserItem> users;
  users.reserve(state.users.size() + back.size());
  auto next = back.begin();
  for (std::size_t i = 0; i < state.users.size(); ++i) {
    if (gone[i]) continue;
    // A removed account goes in once the new list has grown to its old place. If B (1) and D (3)
    // were removed from A, B, C, D, then A is copied, B goes in at size 1, C follows, and D is
    // added by the loop after this one.
    while (next != back.end() && next->first <= static_cast<std::int64_t>(users.size()))
      users.push_back(std::move((next++)->second));
    users.push_back(std::move(state.users[i]));
  }
  for (; next != back.end(); ++next) users.push_back(std::move(next->second));
  // Filled only when the revision reordered accounts; the saved names then decide the final order
  // over the places used above.
  if (!undo.order.empty()) {
    std::unordered_map<std::string, std::size_t> place;
    for (std::size_t i = 0; i < undo.order.size(); ++i) place.emplace(AnsiUpperCase(undo.order[i]), i);
    const auto placeOf = [&place](const TUserItem& user) {
      const auto found = place.find(AnsiUpperCase(user.UserName));
      // A name that is not in the saved order gets a place behind all the saved ones, and the
      // stable sort keeps such accounts in their present order.
      return found == place.end() ? place.size() : found->second;
    };
    std::stable_sort(users.begin(), users.end(),
                     [&](const TUserItem& a, const TUserItem& b) { return placeOf(a) < placeOf(b); });
  }
  state.users = std::move(users);
}

bool SameAccount(const TUserItem& a, const TUserItem& b) {
  // The names are compared with their letter case, so a rename from op to OP counts as a change
  // although both match as the same account.
  return a.UserName == b.UserName && a.UserType == b.UserType && a.Password == b.Password && a.AddrList == b.AddrList &&
         a.FullName == b.FullName && a.Reports == b.Reports && a.Enabled == b.Enabled;
}

std::optional<std::uint32_t> ReadNumber(Registry& store, const RegKey& key, std::string_view name) {
  const auto value = store.ReadValue(key, name);
  // A value of another kind (not written by this program) counts as absent.
  if (!value || value->type != RegType::DWord || value->data.size() != 4) return std::nullopt;
  return static_cast<std::uint32_t>(Registry::IntegerData(*value, name));
}

void WriteNumber(Registry& store, const RegKey& key, std::string_view name, std::uint64_t value) {
  // The store takes signed 32-bit integers, so a larger value is held at 2147483647 instead of
  // turning negative.
  const std::uint64_t most = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
  store.WriteInteger(key, name, static_cast<std::int32_t>(std::min(value, most)));
}

RegKey WritableKey(Registry& store, std::string_view path) {
  const auto key = store.OpenKey(path);
  if (!key) throw AppError(SaveRefusedMessage());
  return *key;
}

// Writes a revision's values; returns the bytes it is counted with.
std::uint32_t WriteRevision(Registry& store, StoreRevision revision, const ChangeSource& source,
                            const RevisionSummary& summary, const std::string& undo) {
  // Used for a new revision as well as for the initial one, for which the undo bytes are empty.
  const RegKey key = WritableKey(store, RevisionPath(revision));
  const std::string time = UtcNow();
  const std::string summaryBytes = EncodeSummary(summary);
  store.WriteString(key, kTime, time);
  store.WriteString(key, kAccount, source.account);
  store.WriteString(key, kFrontEnd, source.frontEnd);
  store.WriteValue(key, kSummary, RegValue{RegType::Binary, summaryBytes});
  store.WriteValue(key, kUndo, RegValue{RegType::Binary, undo});
  // The lengths of the texts and binary values plus a fixed overhead. With 20 bytes of time, 5 of
  // account, 3 of front end, 100 of summary and 200 of undo, a revision counts as 64 + 328 = 392.
  const std::size_t size = kRevisionOverhead + time.size() + source.account.size() + source.frontEnd.size() +
                           summaryBytes.size() + undo.size();
  const auto counted =
      static_cast<std::uint32_t>(std::min<std::size_t>(size, std::numeric_limits<std::int32_t>::max()));
  // Stored beside the values, so that Commit can take a dropped revision off the total without
  // measuring its values again.
  store.WriteInteger(key, kRevisionSize, static_cast<std::int32_t>(counted));
  return counted;
}

// The history's oldest revision, when the history describes the store as it is: it has a
// revision for the store's current one.
std::optional<StoreRevision> HistoryFirst(Registry& store, StoreRevision current) {
  const auto program = store.OpenKeyReadOnly(ProgramKey);
  if (!program) return std::nullopt;
  const auto first = ReadNumber(store, *program, kFirst);
  // The marker kNone fails the first test, being larger than the current revision. A missing key
  // for the current revision means that the store moved on without the history; the steps back
  // would then start from the wrong configuration.
  if (!first || *first > current || !store.OpenKeyReadOnly(RevisionPath(current))) return std::nullopt;
  return *first;
}

}  // namespace

ChangeSource ChangeSourceOf(std::string frontEnd) { return {std::move(frontEnd), SystemAccountName()}; }

HistoryBounds ReadHistoryBounds(Registry& store) {
  // Starts with the defaults of HistoryBounds; a bound that is absent or of another kind leaves
  // its default in place.
  HistoryBounds bounds;
  if (const auto key = store.OpenKeyReadOnly(ProgramKey)) {
    if (const auto revisions = ReadNumber(store, *key, kRevisions)) bounds.revisions = *revisions;
    if (const auto bytes = ReadNumber(store, *key, kBytes)) bounds.bytes = *bytes;
  }
  return bounds;
}

void WriteHistoryBounds(Registry& store, const HistoryBounds& bounds) {
  // Both bounds are written in one transaction. If the key cannot be opened, the exception leaves
  // before Commit is reached.
  RegistryTransaction transaction(store);
  const RegKey key = WritableKey(store, ProgramKey);
  WriteNumber(store, key, kRevisions, bounds.revisions);
  WriteNumber(store, key, kBytes, bounds.bytes);
  transaction.Commit();
}

RevisionRecorder::RevisionRecorder(Registry& store, ChangeSource source)
    : store_(store), source_(std::move(source)), keeps_(ReadHistoryBounds(store).revisions != 0) {
  // Read now, while the store still holds the old settings; Commit puts them into the Undo value.
  // Settings that cannot be loaded count as the defaults.
  if (keeps_) settingsBefore_ = LoadGeneralSettings(store).value_or(GeneralSettings{});
}

// Callers must raise summary_.changed after this call, not before it: the name is noted only while
// the count is still 0, so it is that of the first changed account.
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
    // The names are copied out because the accounts themselves are moved into the entries below,
    // while the names are still needed for the summary and for orderBefore_.
    beforeNames.push_back(stored.Items[i]->UserName);
    beforeFolds.push_back(AnsiUpperCase(beforeNames.back()));
    // emplace stands on the left of the || so that it runs for every account; with `repeated`
    // first, the map would stop filling after the first repeat.
    repeated = !beforeByFold.emplace(beforeFolds.back(), i).second || repeated;
  }
  for (std::size_t j = 0; j < after.Items.size(); ++j) {
    repeated = !afterByFold.emplace(AnsiUpperCase(after.Items[j]->UserName), j).second || repeated;
  }
  if (repeated) {
    // Names that repeat in some letter case (another program stored them): the whole list.
    entries_.clear();
    // Accounts cannot be paired here, so the summary counts all old ones as removed and all new
    // ones as added.
    summary_.added = static_cast<std::uint32_t>(after.Items.size());
    summary_.removed = static_cast<std::uint32_t>(stored.Items.size());
    summary_.changed = 0;
    for (std::size_t i = 0; i < stored.Items.size(); ++i) {
      entries_.push_back({beforeFolds[i], std::move(*stored.Items[i]), static_cast<std::int32_t>(i)});
    }
    wholeList_ = true;
    return;
  }
  std::int64_t lastPlace = -1;
  bool reordered = false;
  for (std::size_t i = 0; i < stored.Items.size(); ++i) {
    const auto partner = afterByFold.find(beforeFolds[i]);
    if (partner == afterByFold.end()) {
      // Only the first removed name is noted; Commit clears it again unless it stays the only one.
      if (summary_.removed++ == 0) summary_.removedName = beforeNames[i];
      entries_.push_back({beforeFolds[i], std::move(*stored.Items[i]), static_cast<std::int32_t>(i)});
      continue;
    }
    // Only accounts present on both sides count. Before A, B, C and after C, A give the places 1
    // for A and 0 for C, so 0 after 1 is a reorder, while the removed B plays no part.
    reordered = reordered || static_cast<std::int64_t>(partner->second) < lastPlace;
    lastPlace = static_cast<std::int64_t>(partner->second);
    if (!SameAccount(*stored.Items[i], *after.Items[partner->second])) {
      Add({beforeFolds[i], std::move(*stored.Items[i]), -1});
      ++summary_.changed;
    }
  }
  // Added accounts are looked up among the old names; the empty `before` tells PutBack to take
  // them out again.
  for (const auto& user : after.Items) {
    std::string fold = AnsiUpperCase(user->UserName);
    if (beforeByFold.find(fold) == beforeByFold.end()) {
      if (summary_.added++ == 0) summary_.addedName = user->UserName;
      entries_.push_back({std::move(fold), std::nullopt, -1});
    }
  }
  // Without a reorder, the places in the entries are enough to rebuild the old order, and the
  // names need not be stored.
  if (reordered) orderBefore_ = std::move(beforeNames);
}

void RevisionRecorder::ReplaceSettings(const GeneralSettings& after) {
  if (!keeps_) return;
  // A second call replaces the result of the first instead of adding to it. Only the summary is
  // filled here; the old settings are already in settingsBefore_.
  summary_.settings.clear();
  for (const std::string& name : GeneralSettingNames()) {
    std::string before = GeneralSettingText(settingsBefore_, name);
    std::string now = GeneralSettingText(after, name);
    if (before != now) summary_.settings.push_back({name, std::move(before), std::move(now)});
  }
}

void RevisionRecorder::WriteAccount(const TUserItem& after) {
  if (!keeps_) return;
  // Looks up the account as stored, so this must run before the new one is written; afterwards
  // both would be equal and nothing would be recorded.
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
  // An account that is not stored leaves no entry, so the removal does not appear in the summary
  // either.
  if (!stored) return;
  // Its place among the accounts as they load: in the order of their password values.
  std::int32_t index = 0;
  if (const auto users = store_.OpenKeyReadOnly(UsersKey)) {
    for (const std::string& name : store_.GetValueNames(*users)) {
      // The unnamed value is not an account and must not count. With the names "", A, B, C,
      // removing B gives the index 1.
      if (name.empty()) continue;
      if (AnsiSameText(name, storedName)) break;
      ++index;
    }
  }
  if (summary_.removed++ == 0) summary_.removedName = stored->UserName;
  entries_.push_back({AnsiUpperCase(storedName), std::move(stored), index});
}

StoreRevision RevisionRecorder::Commit() {
  // The bounds are read again, because the history may have been turned off since the recorder was
  // created.
  const HistoryBounds bounds = ReadHistoryBounds(store_);
  if (!keeps_ || bounds.revisions == 0) {
    // No history: none is left behind either, not even an old one.
    const auto program = store_.OpenKeyReadOnly(ProgramKey);
    // The marker is written only when an old history is still there, so later commits without
    // history do not delete and write it again.
    if (const auto first = program ? ReadNumber(store_, *program, kFirst) : std::nullopt; first && *first != kNone) {
      store_.DeleteKey(HistoryKey);
      WriteNumber(store_, WritableKey(store_, ProgramKey), kFirst, kNone);
    }
    // The store's revision still moves on, even though nothing is kept about the change.
    return RecordChange(store_);
  }
  const StoreRevision before = ReadStoreRevision(store_);
  const auto kept = HistoryFirst(store_, before);
  StoreRevision first = before;
  std::uint64_t size = 0;
  const RegKey program = WritableKey(store_, ProgramKey);
  if (kept) {
    first = *kept;
    size = ReadNumber(store_, program, kSize).value_or(0);
  } else {
    // The state found: the first revision, with nothing before it.
    store_.DeleteKey(HistoryKey);
    RevisionSummary initial;
    initial.initial = true;
    // Written under the store's present number with no source and an empty Undo. If the store is
    // at revision 5 without a usable history, 5 becomes the initial revision and this change
    // becomes 6.
    size = WriteRevision(store_, before, ChangeSource{}, initial, std::string());
  }
  // Where the store keeps no transaction across keys (the registry), each step leaves a history
  // that still describes the store: the revision is written before the store's revision moves
  // to it, and the oldest are dropped only once the history starts after them.
  const StoreRevision next = before + 1;
  // A name is shown only when it stands for exactly one account; with several, only the counts
  // remain.
  if (summary_.changed != 1) summary_.changedName.clear();
  if (summary_.added != 1) summary_.addedName.clear();
  if (summary_.removed != 1) summary_.removedName.clear();
  // The entries and the old order are moved out, so a recorder can commit only once.
  Undo undo{settingsBefore_, wholeList_, std::move(entries_), std::move(orderBefore_)};
  size += WriteRevision(store_, next, source_, summary_, EncodeUndo(undo));

  StoreRevision keptFrom = first;
  std::uint64_t count = static_cast<std::uint64_t>(next) - first + 1;
  std::uint64_t oldestUndo = 0;  // what the new oldest no longer keeps
  // The newest revision is always kept, even when it alone exceeds the bound on bytes. With first
  // 5, next 8 and a bound of 3 revisions, the count is 4, so 5 is dropped and 6 becomes the
  // oldest.
  while (count > 1 && (count > bounds.revisions || size > bounds.bytes)) {
    if (const auto oldest = store_.OpenKeyReadOnly(RevisionPath(keptFrom))) {
      size -= std::min<std::uint64_t>(size, ReadNumber(store_, *oldest, kRevisionSize).value_or(0));
    }
    ++keptFrom;
    --count;
    // The oldest kept keeps nothing it replaced: there is nothing before it to go back to.
    const auto oldest = store_.OpenKeyReadOnly(RevisionPath(keptFrom));
    const auto undoValue = oldest ? store_.ReadValue(*oldest, kUndo) : std::nullopt;
    oldestUndo = undoValue ? undoValue->data.size() : 0;
    size -= std::min(size, oldestUndo);
  }
  WriteNumber(store_, program, kFirst, keptFrom);
  WriteNumber(store_, program, kSize, size);
  // The revision above was written under the number next. If the store arrives at any other
  // number, the history would not match it, so the save is refused.
  if (RecordChange(store_) != next) throw AppError(SaveRefusedMessage());

  // Runs from the old first revision up to, but not including, the new one; nothing happens when
  // none was dropped.
  for (StoreRevision number = first; number < keptFrom; ++number) store_.DeleteKey(RevisionPath(number));
  if (keptFrom != first) {
    const RegKey oldest = WritableKey(store_, RevisionPath(keptFrom));
    const std::uint64_t revisionSize = ReadNumber(store_, oldest, kRevisionSize).value_or(0);
    // An empty value marks the end of the way back; ConfigurationAt refuses to step over it.
    store_.WriteValue(oldest, kUndo, RegValue{RegType::Binary, std::string()});
    // The emptied bytes come off the revision's own size too: 500 with an Undo of 300 becomes 200.
    WriteNumber(store_, oldest, kRevisionSize, revisionSize - std::min(revisionSize, oldestUndo));
  }
  return next;
}

std::vector<RevisionInfo> ListRevisions(Registry& store) {
  // The read transaction spans the whole listing, so the current number and the revisions belong
  // to the same state of the store.
  RegistryTransaction snapshot(store, Registry::Access::Read);
  std::vector<RevisionInfo> revisions;
  const StoreRevision current = ReadStoreRevision(store);
  if (const auto first = HistoryFirst(store, current)) {
    for (StoreRevision number = *first;; ++number) {
      // A revision whose key is missing is passed over, whereas one that lacks its summary is
      // reported as damaged.
      if (const auto key = store.OpenKeyReadOnly(RevisionPath(number))) {
        RevisionInfo info;
        info.number = number;
        info.time = store.ReadString(*key, kTime);
        info.account = store.ReadString(*key, kAccount);
        info.frontEnd = store.ReadString(*key, kFrontEnd);
        const auto summary = store.ReadValue(*key, kSummary);
        if (!summary) throw AppError(DamagedMessage(number));
        info.summary = DecodeSummary(summary->data, number);
        revisions.push_back(std::move(info));
      }
      // Tested after the body, so the current revision is listed too. HistoryFirst gives a number
      // no larger than the current one, so the loop reaches it.
      if (number == current) break;
    }
  }
  snapshot.Commit();
  return revisions;
}

ConfigSnapshot ConfigurationAt(Registry& store, StoreRevision revision, StoredConfiguration* current) {
  RegistryTransaction snapshot(store, Registry::Access::Read);
  const StoreRevision now = ReadStoreRevision(store);
  const auto first = HistoryFirst(store, now);
  if (!first)
    throw AppError(Ansi("История изменений конфигурации пуста: ее ведет каждое изменение, начиная со следующего"));
  // Any revision from the first to the current one can be rebuilt; for the current one no step
  // back is needed.
  if (revision < *first || revision > now) {
    throw AppError(FormatText(Ansi("Ревизии %s нет в истории: хранятся ревизии с "), std::to_string(revision)) +
                   std::to_string(*first) + Ansi(" по ") + std::to_string(now));
  }
  StoredConfiguration stored = LoadStoredConfiguration(store);
  // The steps back work on a copy, because the stored configuration may be handed to the caller as
  // well.
  ConfigSnapshot state = stored.snapshot;
  // To reach revision 6 from 8, the Undo of 8 and then that of 7 are put back. The Undo of the
  // target itself is not used, which is why the oldest revision can do without one.
  for (StoreRevision number = stored.revision; number > revision; --number) {
    const auto key = store.OpenKeyReadOnly(RevisionPath(number));
    const auto undo = key ? store.ReadValue(*key, kUndo) : std::nullopt;
    if (!undo || undo->data.empty()) throw AppError(DamagedMessage(number));
    PutBack(state, DecodeUndo(undo->data, number));
  }
  snapshot.Commit();
  // Set only after all steps have succeeded; on an error the caller's object stays untouched.
  if (current != nullptr) *current = std::move(stored);
  return state;
}

std::optional<StoreRevision> ParseRevisionNumber(std::string_view text) {
  // Ten digits allow at most 9999999999, which fits in 64 bits, so the sum below cannot overflow.
  // Leading zeros are accepted: 0000000007 gives 7.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // The limit matches what the store can hold as a signed integer: 2147483647 is accepted and
  // 2147483648 is not.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<StoreRevision>(value);
}
