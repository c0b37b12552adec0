#include "AccountCommand.h"

#include <optional>

#include "cli/StoreChange.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountStore.h"
#include "model/UserList.h"
#include "platform/Registry.h"

namespace {

[[noreturn]] void NotFound(const std::string& name) {
  throw AppError(FormatText(Ansi("Пользователь \"%s\" не найден"), name));
}

void RefuseAdministratorRemoval() {
  throw AppError(Ansi("Пользователя Administrator удалить нельзя: после этого вход в программу был бы открыт "
                      "с пустым паролем"));
}

// The editor's fields of an account to change: its role as stored.
TUserEditorFields FieldsToChange(const TUserItem& user) {
  TUserEditorFields fields = EditorFieldsOf(user);
  fields.UserType = user.UserType;
  return fields;
}

// The command on that account alone.
class InPlace {
 public:
  InPlace(Registry& store, const AccountCommand& command) : store_(store), command_(command) {}

  StoreChange Prepare() {
    std::optional<TUserItem> stored;
    if (command_.kind != AccountCommand::Kind::Add) {
      stored = LoadAccount(store_, command_.name);
      if (!stored) NotFound(command_.name);
    }
    if (command_.kind == AccountCommand::Kind::Remove) {
      if (IsAdministrator(stored->UserName)) RefuseAdministratorRemoval();
      StoreChange change;
      change.removedAccount = stored->UserName;
      return change;
    }
    TUserEditorFields fields = stored ? FieldsToChange(*stored) : TUserEditorFields{};
    command_.edit(fields);
    // Another stored account of the name; without a rename the account keeps its own.
    const auto taken = [&](std::string_view name, int) {
      const auto other = LoadAccount(store_, name);
      return other.has_value() && !(stored && AnsiSameText(other->UserName, stored->UserName));
    };
    CheckEditedUser(taken, stored ? emChange : emAdd, 0, fields);
    account_ = AccountOf(fields);
    StoreChange change;
    change.account = &account_;
    return change;
  }

 private:
  Registry& store_;
  const AccountCommand& command_;
  TUserItem account_;
};

// The command on the whole list of accounts.
class WholeList {
 public:
  WholeList(Registry& store, const AccountCommand& command) : store_(store), command_(command) {}

  StoreChange Prepare() {
    users_.LoadFromRegistry(store_);
    int index = -1;
    if (command_.kind != AccountCommand::Kind::Add) {
      for (int i = 0; i < users_.Count() && index < 0; ++i) {
        if (AnsiSameText(users_.GetUser(i).UserName, command_.name)) index = i;
      }
      if (index < 0) NotFound(command_.name);
    }
    if (command_.kind == AccountCommand::Kind::Remove) {
      if (IsAdministrator(users_.GetUser(index).UserName)) RefuseAdministratorRemoval();
      users_.DeleteUser(index);
      StoreChange change;
      change.users = &users_;
      return change;
    }
    TUserEditorFields fields = index >= 0 ? FieldsToChange(users_.GetUser(index)) : TUserEditorFields{};
    command_.edit(fields);
    CheckEditedUser(users_, index >= 0 ? emChange : emAdd, index, fields);
    StoreUser(users_, index, fields);
    StoreChange change;
    change.users = &users_;
    return change;
  }

 private:
  Registry& store_;
  const AccountCommand& command_;
  TUserListClass users_;
};

}  // namespace

bool ApplyAccountCommand(Registry& store, const AccountCommand& command, const ChangeSource& source,
                         bool dryRun) {
  if (store.CommitsWritesWhole() && !command.renames) {
    InPlace change(store, command);
    return ApplyChange(store, [&] { return change.Prepare(); }, dryRun, source);
  }
  WholeList change(store, command);
  return ApplyChange(store, [&] { return change.Prepare(); }, dryRun, source);
}
