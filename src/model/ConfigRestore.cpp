/*
 * Turns the history into new writes and into text for the person. Restoring and undoing both build
 * a whole configuration through ChangeTo and hand it to WriteConfiguration. An undo takes two
 * steps, PlanRevisionUndo and then WriteRevisionUndo, so its conflicts can be shown in between.
 * The descriptions come from comparing neighbouring configurations, read one by one or met on the
 * walk of VisitConfigurations.
 */
#include "ConfigRestore.h"

#include <map>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AdministratorLogin.h"
#include "model/ConfigHistory.h"
#include "platform/Registry.h"

// The result points at users_ and settings_ of this object, so the object must outlive the write,
// and a second call changes what an earlier result refers to. The administrator's password and
// ClientTab are taken from current, not from target.
ConfigChange WholeConfiguration::ChangeTo(const ConfigSnapshot& target, const ConfigSnapshot& current, std::string note,
                                          std::string refusalPrefix) {
  users_.Clear();
  for (const TUserItem& user : target.users) users_.AddUser(user);
  std::string administratorPassword;
  for (const TUserItem& user : current.users) {
    if (IsAdministrator(user.UserName)) administratorPassword = user.Password;
  }
  KeepAdministratorPassword(users_, administratorPassword);
  settings_ = target.settings;
  settings_.ClientTab = current.settings.ClientTab;
  ConfigChange change;
  change.users = &users_;
  change.settings = &settings_;
  change.fromElsewhere = true;
  change.note = std::move(note);
  change.refusalPrefix = std::move(refusalPrefix);
  return change;
}

UndoPlan PlanRevisionUndo(Registry& store, StoreRevision revision) {
  RegistryTransaction snapshot(store, Registry::Access::Read);
  StoredConfiguration current;
  ConfigSnapshot after = ConfigurationAt(store, revision, &current);
  const std::vector<RevisionInfo> revisions = ListRevisions(store);
  if (revisions.empty() || revisions.front().number == revision) {
    throw AppError(FormatText(Ansi("Ревизию %s отменить нельзя: это самая старая из хранимых ревизий, "
                                   "состояния до нее история не хранит"),
                              std::to_string(revision)));
  }
  ConfigSnapshot before = ConfigurationAt(store, revision - 1);
  snapshot.Commit();
  // A copy, because current is moved into the plan before the merge's arguments are built.
  ConfigSnapshot now = current.snapshot;
  // The revision's own configuration is the base and the one before it plays the window. If
  // revision 12 took a port from 2100 to 2200, the base has 2200 and the window 2100: a store
  // still at 2200 gets 2100 back, while one now at 2300 gives a conflict.
  UndoPlan undo{revision, std::move(current), ConfigMerge(std::move(after), std::move(before), std::move(now))};
  AttributeChanges(store, revision, undo.merge);
  return undo;
}

std::string RevertNote(StoreRevision revision) { return Ansi("отмена ревизии ") + std::to_string(revision); }
std::string RollbackNote(StoreRevision revision) { return Ansi("откат к ревизии ") + std::to_string(revision); }

std::string UndoConflictsMessage(const UndoPlan& undo) {
  std::string text = FormatText(Ansi("Ревизию %s нельзя отменить: после нее те же учетные записи или параметры "
                                     "изменили другие записи:"),
                                std::to_string(undo.revision));
  const auto indented = [](const std::string& lines) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
      const std::size_t end = lines.find('\n', start);
      // On the last line end is npos, and substr cuts the oversized length to what is left of the
      // text.
      out += "\n      " + lines.substr(start, end - start);
      if (end == std::string::npos) return out;
      start = end + 1;
    }
  };
  for (const ConfigMerge::Conflict& conflict : undo.merge.Conflicts()) {
    text += "\n  " + conflict.title;
    if (conflict.by) {
      text +=
          Ansi(" (ревизия ") + std::to_string(conflict.by->number) + ", " + FrontEndWords(conflict.by->frontEnd) + ")";
    }
    text += Ansi("\n    отмена записала бы:") + indented(conflict.windowText);
    text += Ansi("\n    сейчас:") + indented(conflict.storeText);
  }
  return text;
}

std::optional<std::vector<ChangeWords>> RevisionChanges(Registry& store, StoreRevision revision) {
  RegistryTransaction snapshot(store, Registry::Access::Read);
  const ConfigSnapshot after = ConfigurationAt(store, revision);
  const std::vector<RevisionInfo> revisions = ListRevisions(store);
  if (revisions.empty() || revisions.front().number == revision) {
    // The oldest revision has nothing to be compared with; that is an empty answer here, not an
    // error as in PlanRevisionUndo.
    snapshot.Commit();
    return std::nullopt;
  }
  const ConfigSnapshot before = ConfigurationAt(store, revision - 1);
  snapshot.Commit();
  return DescribeChanges(before, after);
}

WriteOutcome RestoreRevision(Registry& store, StoreRevision revision, const WriteRequest& request) {
  // Declared outside the lambda because the change it returns points into this object, which has
  // to live until the write is done.
  WholeConfiguration whole;
  return WriteConfiguration(
      store,
      [&] {
        StoredConfiguration current;
        const ConfigSnapshot target = ConfigurationAt(store, revision, &current);
        return whole.ChangeTo(target, current.snapshot, RollbackNote(revision),
                              FormatText(Ansi("Ревизия %s не может быть восстановлена: "), std::to_string(revision)));
      },
      request);
}

WriteOutcome WriteRevisionUndo(Registry& store, const UndoPlan& undo, const WriteRequest& request) {
  WholeConfiguration whole;
  WriteRequest atPlan = request;
  // The plan was computed from the store at this revision, so it replaces whatever the caller's
  // request expected.
  atPlan.expected = undo.current.revision;
  return WriteConfiguration(
      store,
      [&] {
        return whole.ChangeTo(undo.merge.Result(), undo.current.snapshot, RevertNote(undo.revision),
                              FormatText(Ansi("Ревизия %s не может быть отменена: "), std::to_string(undo.revision)));
      },
      atPlan);
}

std::vector<StoreRevision> RevisionsOfAccount(Registry& store, std::string_view name) {
  const std::string key = AnsiUpperCase(name);
  const auto find = [&key](const ConfigSnapshot& snapshot) -> std::optional<TUserItem> {
    for (const TUserItem& user : snapshot.users) {
      if (AnsiUpperCase(user.UserName) == key) return user;
    }
    return std::nullopt;
  };
  std::vector<StoreRevision> touched;
  std::optional<std::pair<StoreRevision, std::optional<TUserItem>>> after;
  VisitConfigurations(store, [&](StoreRevision revision, const ConfigSnapshot& state) {
    std::optional<TUserItem> account = find(state);
    // The walk goes from new to old, so a difference belongs to the newer of the two states. With
    // the account absent at 10 and present, unchanged, at 11 and 12, revision 11 is noted. The
    // last revision visited is not noted, having nothing older to compare with.
    if (after && after->second != account) touched.push_back(after->first);
    after.emplace(revision, std::move(account));
  });
  return {touched.rbegin(), touched.rend()};
}

std::map<StoreRevision, std::string> RevisionLinesUtf8(Registry& store) {
  std::map<StoreRevision, std::string> lines;
  std::optional<std::pair<StoreRevision, ConfigSnapshot>> after;
  VisitConfigurations(store, [&](StoreRevision revision, const ConfigSnapshot& state) {
    if (after) lines[after->first] = ChangesInOneLineUtf8(state, after->second);
    // A copy is kept, as the walk changes state in place once this call returns.
    after.emplace(revision, state);
  });
  return lines;
}

std::string RevisionLineUtf8(const RevisionInfo& revision, const std::map<StoreRevision, std::string>& lines) {
  std::string text = RevisionSummaryUtf8(revision.summary);
  // The last revision visited by RevisionLinesUtf8 has no line; it keeps its summary, as an
  // initial one does.
  if (const auto found = lines.find(revision.number); found != lines.end() && !revision.summary.initial) {
    text =
        (revision.summary.note.empty() ? std::string() : cp1251::ToUtf8(revision.summary.note) + ": ") + found->second;
  }
  if (!revision.comment.empty()) text += " — " + cp1251::ToUtf8(Quoted(revision.comment));
  return text;
}
