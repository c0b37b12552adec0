// An edit of one web user account (add, change, remove) by a front end that names the account
// rather than showing the whole list (the command line): read, checked with the editor's checks
// ("Принять") and written through the write path (ConfigWrite) in one write transaction, so that
// a concurrent writer's change is neither lost nor overwritten. On a store that commits writes
// whole only that account's values are read and written, whatever the number of accounts;
// elsewhere, and for a change that may rename the account (which keeps its place in the list),
// the accounts are loaded and saved together.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "model/ConfigWrite.h"
#include "model/UserEditor.h"

class Registry;

struct AccountEdit {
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

// What the edit did: the write's outcome, and the account as it was and as it is to be (nothing
// for one added or removed).
struct AccountEditOutcome {
  WriteOutcome write;
  std::optional<TUserItem> before;
  std::optional<TUserItem> after;
};

// Runs the edit through the write path and returns its outcome. Raises AppError for an unknown
// account or a refused change (the removal of the Administrator included).
AccountEditOutcome WriteAccountEdit(Registry& store, const AccountEdit& edit, const WriteRequest& request);

// Refuses an edit of an account that is not stored: "Пользователь "NAME" не найден".
[[noreturn]] void RefuseUnknownAccount(const std::string& name);
