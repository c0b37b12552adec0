// The one way the configuration is written, whichever front end asks: the window's Save and its
// merge, each changing command of the command line, an import, a rollback. The front end says what
// it wants written (and, where it loaded the configuration earlier, the revision it loaded); the
// write path then, in one write transaction of the store,
//   - refuses it when the store moved on past that revision (nothing written),
//   - checks it against the one set of rules (CheckChange), refusing it whole,
//   - decides whether anything would change (a write that leaves every value, type, name and the
//     order of the accounts as stored writes nothing and does not move the store's revision),
//   - writes it with the next revision and its record in the history,
// and after the commit tells the server (TellServer).
//
// The page on view (ClientTab) is the window's alone: a write whose only difference is that value
// stores it in place, with no revision and no record, and the history's records never carry it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/ConfigHistory.h"
#include "model/StoreRevision.h"
#include "model/UserList.h"

class MachineRoot;
class Registry;
class TUserListClass;
struct GeneralSettings;

// What a front end asks to be written. The pointers are the front end's, alive for the write.
struct ConfigChange {
  const TUserListClass* users = nullptr;      // replaces every stored account when set
  const GeneralSettings* settings = nullptr;  // rewrites the eight settings when set
  const TUserItem* account = nullptr;         // writes this one account's values in place
  std::string removedAccount;                 // deletes the values of the account of this stored name
  // The accounts as the store holds them, where the front end knows them (read inside this write,
  // or loaded at the expected revision): a whole list is then written as the accounts that differ
  // from them, where that leaves the store as a full rewrite would.
  const std::vector<TUserItem>* storedUsers = nullptr;
  std::string note;  // a line the history keeps with the revision
  // The accounts come from elsewhere (a document, a revision of the history), not from a person's
  // edit: the Administrator keeps its stored password and stays enabled.
  bool fromElsewhere = false;
  // The window's Save: its users page may delete the Administrator, which the next start brings
  // back with an empty password, role 0 and enabled. Every other front end keeps it.
  bool administratorMayGo = false;
  // Put before a refusal's message: what is refused ("Ревизия 12 не может быть восстановлена: ").
  std::string refusalPrefix;
};

enum class WriteResult {
  Unchanged,   // the store holds it already: nothing written
  Written,     // written with the next revision, recorded in the history
  PageOnView,  // only ClientTab differed: stored in place, no revision
  StoreMoved,  // the store no longer holds the expected revision: nothing written
};

struct WriteOutcome {
  WriteResult result = WriteResult::Unchanged;
  StoreRevision revision = 0;  // the store's revision after the write
  // After a write that was to tell the server and could not: the file layer's message.
  std::optional<std::string> serverNotTold;
  // Whether the configuration in the store changed (or, for a dry run, would change).
  bool Changed() const { return result == WriteResult::Written || result == WriteResult::PageOnView; }
};

struct WriteRequest {
  ChangeSource source = {};
  std::optional<StoreRevision> expected = std::nullopt;  // the revision the front end loaded, when it has one
  bool dryRun = false;                                   // read and check only, in a read transaction
  // Where the reload signal goes; none: the caller tells the server itself.
  const MachineRoot* root = nullptr;
  // The signal also after a write that changed nothing (the window's Save always sends it).
  bool signalAlways = false;
};

// Runs `prepare`, which reads the store and gives the change, checks and writes that change, all
// in one transaction, so that no other writer comes between what was read and what is written. A
// refusal by a rule, an error raised by `prepare`, or a failed write raises AppError and leaves the
// store as it was; Save's message when the accounts' keys cannot be prepared.
WriteOutcome WriteConfiguration(Registry& store, const std::function<ConfigChange()>& prepare,
                                const WriteRequest& request);

// Whether writing the change would alter any stored value, its type, its name or the order of
// the accounts. Reads the store in one state.
bool WouldChange(Registry& store, const ConfigChange& change);

// The rules every write keeps, raising AppError with the first broken (after the change's
// refusalPrefix):
//   - the built-in Administrator is not removed (but by the window) and keeps its name (letter case included) and
//     its role; from elsewhere it also keeps its password and stays enabled;
//   - every account's name follows CheckUserName, names are unique without regard to letter case,
//     no text holds a NUL, and a new or changed password is one a login can take (CheckNewPassword);
//   - the settings follow CheckSettings.
void CheckChange(Registry& store, const ConfigChange& change);

// Gives the Administrator of `users` the password of the stored one (`storedPassword`), as a
// configuration from elsewhere must keep it: going back or loading a document never brings back a
// password that was replaced, perhaps because it had leaked.
void KeepAdministratorPassword(TUserListClass& users, const std::string& storedPassword);

// The window's Save: every account and the eight settings, written only while the store still
// holds `expected` (the revision the window loaded), the server told through `root` whatever
// changed. `loaded`, the accounts the window loaded at that revision, lets the Save write only the
// accounts that differ from them; `note` goes with the revision (a merge says so).
WriteOutcome SaveConfigurationAt(Registry& store, StoreRevision expected, const TUserListClass& users,
                                 const GeneralSettings& settings, const ChangeSource& source,
                                 const MachineRoot* root = nullptr, const std::vector<TUserItem>* loaded = nullptr,
                                 const std::string& note = {});
