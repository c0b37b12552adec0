// Writing what a command changed: the accounts, one account, the eight settings, or accounts and
// settings, in one store transaction that also reads what the change is made on, as the
// window's Save writes them. A change that would leave the store as it is writes nothing at
// all, and does not move the store's revision.
#pragma once

#include <functional>
#include <string>

class Registry;
struct ChangeSource;
class TUserItem;
class TUserListClass;
struct GeneralSettings;

struct StoreChange {
  const TUserListClass* users = nullptr;      // replaces every stored account when set
  const GeneralSettings* settings = nullptr;  // rewrites the eight settings when set
  const TUserItem* account = nullptr;         // writes this one account's values in place
  std::string removedAccount;                 // deletes the values of the account of this stored name
  std::string note;                           // a line the history keeps with the revision
};

// Whether writing the change would alter any stored value, its type, its name or the order of
// the accounts.
bool WouldChange(Registry& store, const StoreChange& change);

// Runs `prepare`, which reads the store and gives the change, and writes that change, all in one
// write transaction (a read one for a dry run), so that no other writer comes between what was
// read and what is written. A change that alters the store advances its revision with it
// and records the configuration it leaves in the history as written by `source`
// (RevisionRecorder); the caller then tells the server (TellServer). Returns whether the change
// alters the store. A failure, or an error raised by `prepare`, leaves the store as it was.
// Raises AppError with Save's message when the accounts' keys cannot be prepared.
bool ApplyChange(Registry& store, const std::function<StoreChange()>& prepare, bool dryRun, const ChangeSource& source);
