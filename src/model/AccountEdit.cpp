#include "AccountEdit.h"

#include <optional>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountStore.h"
#include "model/UserList.h"
#include "platform/Registry.h"

namespace {

// The editor's fields of the account as the command leaves them: those of the stored account
// (its role as stored) with the command's edits, or a new account's.
TUserEditorFields EditedFields(const AccountEdit& command, const TUserItem* stored) {
  TUserEditorFields fields;
  if (stored != nullptr) {
    fields = EditorFieldsOf(*stored);
    fields.UserType = stored->UserType;
  }
  command.edit(fields);
  return fields;
}

// The command on that account alone; `account` holds what the change writes.
ConfigChange InPlace(Registry& store, const AccountEdit& command, TUserItem& account, AccountEditOutcome& outcome) {
  std::optional<TUserItem>& stored = outcome.before;
  if (command.kind != AccountEdit::Kind::Add) {
    stored = LoadAccount(store, command.name);
    if (!stored) RefuseUnknownAccount(command.name);
  }
  ConfigChange change;
  if (command.kind == AccountEdit::Kind::Remove) {
    change.removedAccount = stored->UserName;
    return change;
  }
  const TUserItem* before = stored ? &*stored : nullptr;
  const TUserEditorFields fields = EditedFields(command, before);
  // Another stored account of the name; without a rename the account keeps its own.
  const auto taken = [&](std::string_view name, int) {
    const auto other = LoadAccount(store, name);
    return other.has_value() && !(before && AnsiSameText(other->UserName, before->UserName));
  };
  CheckEditedUser(taken, before ? emChange : emAdd, 0, fields, before);
  account = AccountOf(fields);
  outcome.after = account;
  change.account = &account;
  return change;
}

// The command on the whole list of accounts, loaded into `users`.
ConfigChange WholeList(Registry& store, const AccountEdit& command, TUserListClass& users,
                       AccountEditOutcome& outcome) {
  users.LoadFromRegistry(store);
  int index = -1;
  if (command.kind != AccountEdit::Kind::Add) {
    for (int i = 0; i < users.Count() && index < 0; ++i) {
      if (AnsiSameText(users.GetUser(i).UserName, command.name)) index = i;
    }
    if (index < 0) RefuseUnknownAccount(command.name);
    outcome.before = users.GetUser(index);
  }
  if (command.kind == AccountEdit::Kind::Remove) {
    users.DeleteUser(index);
  } else {
    const TUserEditorFields fields = EditedFields(command, index >= 0 ? &users.GetUser(index) : nullptr);
    CheckEditedUser(users, index >= 0 ? emChange : emAdd, index, fields);
    outcome.after = users.GetUser(StoreUser(users, index, fields));
  }
  ConfigChange change;
  change.users = &users;
  return change;
}

}  // namespace

void RefuseUnknownAccount(const std::string& name) {
  throw AppError(FormatText(Ansi("Пользователь \"%s\" не найден"), name));
}

AccountEditOutcome WriteAccountEdit(Registry& store, const AccountEdit& command, const WriteRequest& request) {
  AccountEditOutcome outcome;
  if (store.CommitsWritesWhole() && !command.renames) {
    TUserItem account;
    outcome.write = WriteConfiguration(
        store, [&] { return InPlace(store, command, account, outcome); }, request);
  } else {
    TUserListClass users;
    outcome.write = WriteConfiguration(
        store, [&] { return WholeList(store, command, users, outcome); }, request);
  }
  return outcome;
}
