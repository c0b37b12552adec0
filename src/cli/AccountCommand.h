// A command on one web user account (add, change, remove), read, checked and written in one
// write transaction of the store, so that a concurrent writer's change is neither lost nor
// overwritten. On a store that commits writes whole only that account's values are read and
// written, whatever the number of accounts; elsewhere, and for a change that may rename the
// account (which keeps its place in the list), the accounts are loaded and saved together.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "model/UserEditor.h"

class Registry;
struct ChangeSource;

struct AccountCommand {
  enum class Kind { Add, Change, Remove };
  Kind kind = Kind::Change;
  // The account to change or remove (any letter case); for Add, unused.
  std::string name;
  // A change that may give the account another name.
  bool renames = false;
  // For Add, fills the new account's fields; for Change, changes the stored account's fields
  // (its role as stored, not as a role item) and may refuse with AppError.
  std::function<void(TUserEditorFields&)> edit;
};

// Runs the command with the editor's checks ("Принять") and returns whether it altered the
// store (see ApplyChange), recorded in the history as written by `source`. A dry run reads and checks only: for the
// checks before a password is asked for. Raises AppError for an unknown account, a refused change, or the removal of
// the Administrator.
bool ApplyAccountCommand(Registry& store, const AccountCommand& command, const ChangeSource& source,
                         bool dryRun = false);

// Refuses a command on an account that is not stored: "Пользователь "NAME" не найден".
[[noreturn]] void RefuseUnknownAccount(const std::string& name);
