#include "AccountCommand.h"

#include <optional>

#include "cli/StoreChange.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountStore.h"
#include "model/UserList.h"
#include "platform/Registry.h"

namespace {

void RefuseAdministratorRemoval() {
  throw AppError(
      Ansi("Пользователя Administrator удалить нельзя: после этого вход в программу был бы открыт "
           "с пустым паролем"));
}

// The editor's fields of the account as the command leaves them: those of the stored account
// (its role as stored) with the command's edits, or a new account's.
TUserEditorFields EditedFields(const AccountCommand& command, const TUserItem* stored) {
  TUserEditorFields fields;
  if (stored != nullptr) {
    fields = EditorFieldsOf(*stored);
    fields.UserType = stored->UserType;
  }
  command.edit(fields);
  return fields;
}

// The command on that account alone; `account` holds what the change writes.
StoreChange InPlace(Registry& store, const AccountCommand& command, TUserItem& account) {
  std::optional<TUserItem> stored;
  if (command.kind != AccountCommand::Kind::Add) {
    stored = LoadAccount(store, command.name);
    if (!stored) RefuseUnknownAccount(command.name);
  }
  StoreChange change;
  if (command.kind == AccountCommand::Kind::Remove) {
    if (IsAdministrator(stored->UserName)) RefuseAdministratorRemoval();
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
  change.account = &account;
  return change;
}

// The command on the whole list of accounts, loaded into `users`.
StoreChange WholeList(Registry& store, const AccountCommand& command, TUserListClass& users) {
  users.LoadFromRegistry(store);
  int index = -1;
  if (command.kind != AccountCommand::Kind::Add) {
    for (int i = 0; i < users.Count() && index < 0; ++i) {
      if (AnsiSameText(users.GetUser(i).UserName, command.name)) index = i;
    }
    if (index < 0) RefuseUnknownAccount(command.name);
  }
  if (command.kind == AccountCommand::Kind::Remove) {
    if (IsAdministrator(users.GetUser(index).UserName)) RefuseAdministratorRemoval();
    users.DeleteUser(index);
  } else {
    const TUserEditorFields fields = EditedFields(command, index >= 0 ? &users.GetUser(index) : nullptr);
    CheckEditedUser(users, index >= 0 ? emChange : emAdd, index, fields);
    StoreUser(users, index, fields);
  }
  StoreChange change;
  change.users = &users;
  return change;
}

}  // namespace

void RefuseUnknownAccount(const std::string& name) {
  throw AppError(FormatText(Ansi("Пользователь \"%s\" не найден"), name));
}

bool ApplyAccountCommand(Registry& store, const AccountCommand& command, const ChangeSource& source, bool dryRun) {
  if (store.CommitsWritesWhole() && !command.renames) {
    TUserItem account;
    return ApplyChange(
        store, [&] { return InPlace(store, command, account); }, dryRun, source);
  }
  TUserListClass users;
  return ApplyChange(
      store, [&] { return WholeList(store, command, users); }, dryRun, source);
}
