// Going back in the history, as every front end does it (the command line's `rollback` and
// `revert`, the window's history): the configuration as it stood after a revision, or one
// revision's change undone on top of what the store holds now. Both are written through
// WriteConfiguration as a whole configuration from elsewhere: the Administrator keeps its stored
// password, and the page on view stays as stored.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConfigMerge.h"
#include "model/ConfigSnapshot.h"
#include "model/ConfigWrite.h"
#include "model/GeneralSettings.h"
#include "model/StoreRevision.h"
#include "model/UserList.h"

class Registry;

// A whole configuration to be written, and the change that writes it over `current`. Lives as
// long as the change it gives.
class WholeConfiguration {
 public:
  ConfigChange ChangeTo(const ConfigSnapshot& target, const ConfigSnapshot& current, std::string note,
                        std::string refusalPrefix);
  const TUserListClass& Users() const { return users_; }
  const GeneralSettings& Settings() const { return settings_; }

 private:
  TUserListClass users_;
  GeneralSettings settings_;
};

// Undoing one revision: the change it made, taken back, as a writer's change merged onto what the
// store holds now. The merge's base is the configuration after the revision, its "window" the
// configuration before it (the undo), its store the configuration now; a conflict is an account
// or a setting that a later write changed too.
struct UndoPlan {
  StoreRevision revision = 0;
  StoredConfiguration current;
  ConfigMerge merge;
};
// Reads what undoing `revision` takes, in one state of the store. Raises AppError when the
// revision is not kept, or is the oldest kept (nothing before it to go back to).
UndoPlan PlanRevisionUndo(Registry& store, StoreRevision revision);

// "отмена ревизии N", "откат к ревизии N": the line the history keeps with such a write.
std::string RevertNote(StoreRevision revision);
std::string RollbackNote(StoreRevision revision);

// The refusal of an undo with conflicts, each listed with what the undo would write and what the
// store holds (code page 1251).
std::string UndoConflictsMessage(const UndoPlan& undo);

// What revision `revision` did, field by field, read in one state of the store; nothing for the
// oldest kept, which has nothing before it. Raises AppError when it is not kept.
std::optional<std::vector<ChangeWords>> RevisionChanges(Registry& store, StoreRevision revision);

// Writes the configuration as it stood after `revision` (a rollback), with its note.
WriteOutcome RestoreRevision(Registry& store, StoreRevision revision, const WriteRequest& request);
// Writes the undo planned, its conflicts settled as chosen in its merge, only while the store holds
// the revision it was planned on (StoreMoved otherwise: plan again).
WriteOutcome WriteRevisionUndo(Registry& store, const UndoPlan& undo, const WriteRequest& request);

// The kept revisions that added, removed or changed the account of that name (without regard to
// letter case), oldest first; the oldest kept is never among them (nothing before it is known).
// Reads one state of the store; the work grows with the revisions kept, never with the numbers
// stored.
std::vector<StoreRevision> RevisionsOfAccount(Registry& store, std::string_view name);

// What each kept revision but the oldest changed, in one line naming the fields (UTF-8, see
// ChangesInOneLineUtf8), by revision; read in one walk back through the history.
std::map<StoreRevision, std::string> RevisionLinesUtf8(Registry& store);
// A revision's line for the history's lists (UTF-8): its note, what it changed (from `lines`
// where it is there, else from its summary), and its comment: "откат к ревизии 3: Прослушивать
// порт TCP/IP: 6111 → 6110 — «по заявке 17»".
std::string RevisionLineUtf8(const RevisionInfo& revision, const std::map<StoreRevision, std::string>& lines);
