/*
 * Keeps each revision of the history in a registry key of its own under HistoryKey, and the two
 * bounds on the history as values of ProgramKey. Reading is lenient: a missing value or one of
 * another type counts as absent. Writing raises AppError when a key cannot be opened. Only
 * WriteHistoryBounds opens a transaction itself, so a caller that needs the several steps of the
 * other writers to succeed or fail together must hold one around them.
 */
#include "HistoryKeys.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>

#include "common/AppError.h"
#include "model/GeneralSettings.h"
#include "platform/Registry.h"

namespace {

constexpr std::string_view kRevisions = "HistoryRevisions";
constexpr std::string_view kBytes = "HistoryBytes";
constexpr std::string_view kTime = "Time";
constexpr std::string_view kAccount = "Account";
constexpr std::string_view kFrontEnd = "FrontEnd";
constexpr std::string_view kComment = "Comment";
constexpr std::string_view kSummary = "Summary";
constexpr std::string_view kUndo = "Undo";
// What a revision is counted with besides its values: its key.
constexpr std::uint64_t kKeyOverhead = 32;

// Pads the number with zeros to ten digits, so the key names sort as text in the order of the
// numbers: revision 12 is "0000000012". Every access to a revision goes through this name.
std::string RevisionPath(StoreRevision revision) {
  char number[16];
  std::snprintf(number, sizeof number, "%010u", static_cast<unsigned>(revision));
  return std::string(HistoryKey) + "\\" + number;
}

std::string UtcNow() {
  using namespace std::chrono;
  // The clock is read once and both the date and the time of day are taken from that instant, so
  // they cannot fall on different sides of midnight.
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

std::optional<std::uint32_t> ReadNumber(Registry& store, const RegKey& key, std::string_view name) {
  const auto value = store.ReadValue(key, name);
  // A value of another kind (not written by this program) counts as absent.
  if (!value || value->type != RegType::DWord || value->data.size() != 4) return std::nullopt;
  return static_cast<std::uint32_t>(Registry::IntegerData(*value, name));
}

// WriteInteger takes a signed number, so larger values are cut to 2147483647; 3000000000 would
// otherwise be handed over as a negative one.
void WriteNumber(Registry& store, const RegKey& key, std::string_view name, std::uint32_t value) {
  const std::uint32_t most = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  store.WriteInteger(key, name, static_cast<std::int32_t>(std::min(value, most)));
}

// WriteRevision relies on OpenKey creating a missing key, having just deleted any old one.
RegKey WritableKey(Registry& store, std::string_view path) {
  const auto key = store.OpenKey(path);
  if (!key) throw AppError(SaveRefusedMessage());
  return *key;
}

// A text value as the program writes it: nothing for one of another kind.
std::optional<std::string> ReadText(Registry& store, const RegKey& key, std::string_view name) {
  const auto value = store.ReadValue(key, name);
  if (!value || (value->type != RegType::String && value->type != RegType::ExpandString)) return std::nullopt;
  return Registry::StringData(*value, name);
}

std::optional<std::string> ReadBinary(Registry& store, const RegKey& key, std::string_view name) {
  auto value = store.ReadValue(key, name);
  if (!value || value->type != RegType::Binary) return std::nullopt;
  return std::move(value->data);
}

}  // namespace

// Each bound is taken on its own: where one is absent, its default in HistoryBounds stands while
// the other is still read.
HistoryBounds ReadHistoryBounds(Registry& store) {
  HistoryBounds bounds;
  if (const auto key = store.OpenKeyReadOnly(ProgramKey)) {
    if (const auto revisions = ReadNumber(store, *key, kRevisions)) bounds.revisions = *revisions;
    if (const auto bytes = ReadNumber(store, *key, kBytes)) bounds.bytes = *bytes;
  }
  return bounds;
}

void WriteHistoryBounds(Registry& store, const HistoryBounds& bounds) {
  RegistryTransaction transaction(store);
  const RegKey key = WritableKey(store, ProgramKey);
  WriteNumber(store, key, kRevisions, bounds.revisions);
  WriteNumber(store, key, kBytes, bounds.bytes);
  transaction.Commit();
}

// Walks down from `current` and stops at the first number without a key, newest first. With keys
// 12, 11, 10 and 8 and `current` 12 it gives 12, 11, 10; revision 8 is not reported. If `current`
// itself has no key, the list is empty.
std::vector<StoreRevision> KeptRevisions(Registry& store, StoreRevision current) {
  std::vector<StoreRevision> kept;
  if (!store.OpenKeyReadOnly(HistoryKey)) return kept;
  StoreRevision number = current;
  // Every number once at most, should the keys of all of them exist.
  while (kept.size() <= std::numeric_limits<StoreRevision>::max() && store.OpenKeyReadOnly(RevisionPath(number))) {
    kept.push_back(number--);
  }
  return kept;
}

// Time, account, front end and a summary that decodes are all required; lacking one, the revision
// gives nothing, although KeptRevisions, which looks only for the key, still lists it.
std::optional<RevisionInfo> ReadRevisionInfo(Registry& store, StoreRevision revision) {
  const auto key = store.OpenKeyReadOnly(RevisionPath(revision));
  if (!key) return std::nullopt;
  auto time = ReadText(store, *key, kTime);
  auto account = ReadText(store, *key, kAccount);
  auto frontEnd = ReadText(store, *key, kFrontEnd);
  const auto summaryBytes = ReadBinary(store, *key, kSummary);
  auto summary = summaryBytes ? DecodeSummary(*summaryBytes) : std::nullopt;
  if (!time || !account || !frontEnd || !summary) return std::nullopt;
  // A comment is optional; one of another kind is none, and no longer than a comment is kept.
  std::string comment = ReadText(store, *key, kComment).value_or(std::string()).substr(0, MaxRevisionCommentBytes);
  return RevisionInfo{
      revision, std::move(*time), std::move(*account), std::move(*frontEnd), std::move(*summary), std::move(comment)};
}

std::optional<RevisionUndo> ReadRevisionUndo(Registry& store, StoreRevision revision) {
  const auto key = store.OpenKeyReadOnly(RevisionPath(revision));
  const auto bytes = key ? ReadBinary(store, *key, kUndo) : std::nullopt;
  // Empty data is what ForgetUndo leaves behind, so it means there is no undo and is not passed to
  // the decoder.
  if (!bytes || bytes->empty()) return std::nullopt;
  return DecodeUndo(*bytes);
}

// The undo data is counted in `total` as well as in `undo`. With a total of 700 of which 500 are
// undo, ForgetUndo brings the revision to 200 and 0, the value's name still being counted. A
// missing key has the size HistoryBounds-free default of RevisionSize.
RevisionSize SizeOfRevision(Registry& store, StoreRevision revision) {
  RevisionSize size;
  const auto key = store.OpenKeyReadOnly(RevisionPath(revision));
  if (!key) return size;
  size.total = kKeyOverhead;
  for (const Registry::ValueSize& value : store.ValueSizes(*key)) {
    size.total += value.name + value.data;
    // Compares the folded name, hence the capitals for the value written as "Undo".
    if (value.fold == "UNDO") size.undo += value.data;
  }
  return size;
}

RevisionSize WriteRevision(Registry& store, StoreRevision revision, const ChangeSource& source,
                           const RevisionSummary& summary, std::string_view undo) {
  const std::string path = RevisionPath(revision);
  // Clears a record already stored under this number. Writing over it would leave its old comment
  // in place whenever the new one is empty, since no Comment value is written then.
  if (store.OpenKeyReadOnly(path)) store.DeleteKey(path);
  const RegKey key = WritableKey(store, path);
  const std::string time = UtcNow();
  store.WriteString(key, kTime, time);
  store.WriteString(key, kAccount, source.account);
  store.WriteString(key, kFrontEnd, source.frontEnd);
  const std::string_view comment = std::string_view(source.comment).substr(0, MaxRevisionCommentBytes);
  if (!comment.empty()) store.WriteString(key, kComment, comment);
  store.WriteValue(key, kSummary, RegValue{RegType::Binary, EncodeSummary(summary)});
  store.WriteValue(key, kUndo, RegValue{RegType::Binary, std::string(undo)});
  // Measured from the stored values, so the result agrees with what a later SizeOfRevision counts.
  return SizeOfRevision(store, revision);
}

// Empties the value and keeps the key, so the summary stays readable and KeptRevisions finds no
// gap. The revision must exist: WritableKey would otherwise create a key holding nothing but an
// empty undo.
void ForgetUndo(Registry& store, StoreRevision revision) {
  store.WriteValue(WritableKey(store, RevisionPath(revision)), kUndo, RegValue{RegType::Binary, std::string()});
}

// Remove revisions from the oldest end: a gap in the middle hides all older ones from
// KeptRevisions.
void DeleteRevision(Registry& store, StoreRevision revision) { store.DeleteKey(RevisionPath(revision)); }

// The bounds stay, as they are values of ProgramKey.
void DeleteHistory(Registry& store) {
  if (store.OpenKeyReadOnly(HistoryKey)) store.DeleteKey(HistoryKey);
}
