#include "UserCommands.h"

#include <CLI/CLI.hpp>
#include <ostream>

#include "cli/AccountFields.h"
#include "cli/ConsoleText.h"
#include "cli/ReadCommands.h"
#include "cli/commands/StoreCommand.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "document/ConfigDocument.h"
#include "model/AccountEdit.h"
#include "model/ConfigHistory.h"
#include "model/UserEditor.h"

namespace {

constexpr const char* kUserName = "Имя пользователя";
// The address options give the account's whole list: it is replaced, never added to.
constexpr const char* kAllowHelp =
    "Разрешенный IP-адрес с необязательным описанием; можно повторять. Список адресов учетной записи "
    "заменяется перечисленными целиком";
constexpr const char* kDenyHelp =
    "Запрещенный IP-адрес с необязательным описанием; можно повторять. Список адресов учетной записи "
    "заменяется перечисленными целиком";
constexpr const char* kRoles =
    "Права: 0 Администратор, 1 Старший оператор, 2 Оператор, 3 Товаровед (номер или название)";

// A new password of the named account: from the standard input, or typed twice on the terminal.
std::string NewPassword(bool fromStdin, CliConsole& console, const std::string& name) {
  std::optional<std::string> password;
  std::string confirmation;
  if (fromStdin) {
    password = ReadLine(console.in);
    if (!password) throw Refusal(Ansi("Пароль не получен со стандартного ввода"));
    confirmation = *password;
  } else {
    if (console.askSecret) password = console.askSecret("Новый пароль пользователя " + name + ": ");
    if (!password) throw Refusal(Ansi("Пароль не введен: нет терминала. Укажите --password-stdin"));
    const auto again = console.askSecret("Подтверждение пароля пользователя " + name + ": ");
    if (!again) throw Refusal(Ansi("Пароль не введен: нет терминала. Укажите --password-stdin"));
    confirmation = *again;
  }
  const std::string ansi = FieldText(*password, PasswordCaption());
  if (FieldText(confirmation, ConfirmPasswordCaption()) != ansi) throw AppError(PasswordConfirmationMessage());
  return ansi;
}

// The options that give an account's addresses, reports and full name.
struct AccountOptions {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::string reports;
  std::string fullName;

  // Adds them to the command; gives the options of the two address lists.
  std::pair<CLI::Option*, CLI::Option*> AddTo(CLI::App& command) {
    auto* allowOption = command.add_option("--allow", allow, kAllowHelp);
    auto* denyOption = command.add_option("--deny", deny, kDenyHelp);
    allowOption->excludes(denyOption);
    allowOption->allow_extra_args(false);
    denyOption->allow_extra_args(false);
    command.add_option("--reports", reports,
                       "Доступ к отчетам: all (все, не настроено), none (нет) или идентификаторы через запятую "
                       "(1.2,2.20)");
    command.add_option("--full-name", fullName, "ФИО пользователя");
    return {allowOption, denyOption};
  }
  // The address-list text of the allowed or the denied addresses given.
  std::string AddressList() const { return AddressListText(deny.empty() ? allow : deny, !deny.empty()); }
};

// A command that changes the account: the change made of the arguments before the gate, and
// read, checked and written after it.
class AccountChange : public StoreCommand {
 protected:
  // The last two texts are kept as pointers, not copied, so they must outlive the command; the
  // commands below pass string literals.
  AccountChange(std::string name, std::string description, const char* done, const char* nameHelp = kUserName)
      : StoreCommand(std::move(name), std::move(description)), done_(done), nameHelp_(nameHelp) {}

  // The command's options after the account's name.
  virtual void AddMoreOptions(CLI::App&) {}

  // The change the arguments ask for; raises AppError for a wrong argument.
  virtual AccountEdit Change() = 0;
  // For a command that gives the account a new password: it takes the password here.
  virtual void TakeNewPassword(const std::string&) {}
  // Adds --password-stdin for a command that asks for a new password.
  void AddPasswordOption(CLI::App& command, const char* help) {
    asksPassword_ = true;
    command.add_flag("--password-stdin", passwordStdin_, help);
  }

  std::string name_;  // the account's name as given (UTF-8)

 private:
  void AddOptions(CLI::App& command) final {
    command.add_option("name", name_, nameHelp_)->required();
    AddMoreOptions(command);
  }
  void Prepare(const CommandContext&) final { change_ = Change(); }
  Outcome Execute(CommandContext& context, Session& session) final {
    if (asksPassword_) {
      // The account must exist and the change be taken before the new password is asked for;
      // all is checked again where it is written.
      WriteAccountEdit(*session.store, change_,
                       {.source = ChangeSourceOf(context.command), .expected = std::nullopt, .dryRun = true});
      TakeNewPassword(NewPassword(passwordStdin_, context.console, name_));
    }
    const AccountEditOutcome outcome = Write(context, change_);
    PrintAltered(context, outcome);
    PrintChange(context, outcome.write.Changed(), false, done_);
    return Outcome::Done;
  }

  const char* done_;
  const char* nameHelp_;
  bool asksPassword_ = false;
  bool passwordStdin_ = false;
  AccountEdit change_;
};

class UserAdd final : public AccountChange {
 public:
  UserAdd() : AccountChange("add", "Добавить учетную запись", "Учетная запись сохранена", "Имя пользователя (логин)") {}

 private:
  void AddMoreOptions(CLI::App& command) override {
    command.add_option("--role", role_, kRoles)->required();
    options_.AddTo(command);
    command.add_flag("--enabled", enabled_, "Обслуживание пользователя разрешено (без этого флага — запрещено)");
    AddPasswordOption(command,
                      "Взять пароль из строки стандартного ввода (иначе он запрашивается дважды на терминале)");
  }
  AccountEdit Change() override {
    const std::int32_t role = ParseRole(role_);
    fields_.UserName = FieldText(name_, UserNameCaption());
    fields_.FullName = FieldText(options_.fullName, FullNameCaption());
    fields_.UserType = role;
    fields_.Enabled = enabled_;
    fields_.AddrList = options_.AddressList();
    fields_.Reports = ParseReports(options_.reports.empty() ? "all" : options_.reports);
    return {.kind = AccountEdit::Kind::Add, .name = {}, .renames = false, .edit = [this](TUserEditorFields& edited) {
              edited = fields_;
            }};
  }
  void TakeNewPassword(const std::string& password) override {
    fields_.Password = password;
    fields_.ConfirmPassword = password;
  }

  std::string role_;
  AccountOptions options_;
  bool enabled_ = false;
  TUserEditorFields fields_;
};

class UserModify final : public AccountChange {
 public:
  UserModify()
      : AccountChange("modify", "Изменить учетную запись (пароль меняет passwd)", "Учетная запись сохранена") {}

 private:
  void AddMoreOptions(CLI::App& command) override {
    command.add_option("--name", newNameText_, "Новое имя пользователя");
    command.add_option("--role", roleText_, kRoles);
    auto [allow, deny] = options_.AddTo(command);
    auto* clear = command.add_flag("--no-addresses", noAddresses_, "Очистить список IP-адресов");
    clear->excludes(allow);
    clear->excludes(deny);
  }
  AccountEdit Change() override {
    if (!roleText_.empty()) role_ = ParseRole(roleText_);
    if (noAddresses_) addrList_ = std::string();
    if (!options_.allow.empty() || !options_.deny.empty()) addrList_ = options_.AddressList();
    if (!options_.reports.empty()) reports_ = ParseReports(options_.reports);
    const std::string name = FieldText(name_, UserNameCaption());
    if (!newNameText_.empty()) newName_ = FieldText(newNameText_, UserNameCaption());
    if (!options_.fullName.empty()) fullName_ = FieldText(options_.fullName, FullNameCaption());
    return {.kind = AccountEdit::Kind::Change,
            .name = name,
            .renames = newName_.has_value(),
            .edit = [this](TUserEditorFields& fields) {
              if (newName_) fields.UserName = *newName_;
              if (fullName_) fields.FullName = *fullName_;
              if (role_) fields.UserType = *role_;
              if (addrList_) fields.AddrList = *addrList_;
              if (reports_) fields.Reports = *reports_;
            }};
  }

  std::string newNameText_;
  std::string roleText_;
  AccountOptions options_;
  bool noAddresses_ = false;
  // Filled by Change and read by the edit function when the change is applied, so they have to be
  // members and not locals of Change.
  std::optional<std::int32_t> role_;
  std::optional<std::string> addrList_;
  std::optional<std::string> reports_;
  std::optional<std::string> newName_;
  std::optional<std::string> fullName_;
};

class UserRemove final : public AccountChange {
 public:
  UserRemove() : AccountChange("remove", "Удалить учетную запись", "Учетная запись удалена") {}

 private:
  AccountEdit Change() override {
    return {
        .kind = AccountEdit::Kind::Remove, .name = FieldText(name_, UserNameCaption()), .renames = false, .edit = {}};
  }
};

// `enable` and `disable`.
class UserEnable final : public AccountChange {
 public:
  explicit UserEnable(bool enabled)
      : AccountChange(enabled ? "enable" : "disable",
                      enabled ? "Разрешить обслуживание пользователя" : "Запретить обслуживание пользователя",
                      "Учетная запись сохранена"),
        enabled_(enabled) {}

 private:
  AccountEdit Change() override {
    return {.kind = AccountEdit::Kind::Change,
            .name = FieldText(name_, UserNameCaption()),
            .renames = false,
            .edit = [enabled = enabled_](TUserEditorFields& fields) { fields.Enabled = enabled; }};
  }

  bool enabled_;
};

class UserPasswd final : public AccountChange {
 public:
  UserPasswd() : AccountChange("passwd", "Задать пароль пользователя", "Пароль сохранен") {}

 private:
  void AddMoreOptions(CLI::App& command) override {
    AddPasswordOption(command,
                      "Взять пароль из строки стандартного ввода (после строки пароля Administrator, если и он "
                      "берется оттуда); иначе он запрашивается дважды на терминале");
  }
  AccountEdit Change() override {
    return {.kind = AccountEdit::Kind::Change,
            .name = FieldText(name_, UserNameCaption()),
            .renames = false,
            .edit = [this](TUserEditorFields& fields) {
              fields.Password = password_;
              fields.ConfirmPassword = password_;
            }};
  }
  void TakeNewPassword(const std::string& password) override { password_ = password; }

  std::string password_;
};

class UserShow final : public ShowingCommand {
 public:
  UserShow() : ShowingCommand("show", "Показать учетную запись") {}

 private:
  void AddArguments(CLI::App& command) override { command.add_option("name", name_, kUserName)->required(); }
  void Show(const Session& session, std::ostream& out, bool json) const override {
    const std::string name = FieldText(name_, UserNameCaption());
    const TUserListClass& users = session.users;
    // The search ignores letter case, by the rules of code page 1251, and stops at the first
    // match.
    int index = 0;
    while (index < users.Count() && !AnsiSameText(users.GetUser(index).UserName, name)) ++index;
    // An index equal to the count means no match. RefuseUnknownAccount must not return, since the
    // next line would then ask for an element past the end.
    if (index == users.Count()) RefuseUnknownAccount(name);
    const TUserItem& user = users.GetUser(index);
    if (json) {
      out << ShowUser(user) << "\n";
    } else {
      PrintUser(user, out);
    }
  }

  std::string name_;
};

class UserList final : public ShowingCommand {
 public:
  UserList()
      : ShowingCommand("list",
                       "Перечислить учетные записи: по строке на каждую (имя, права, обслуживание 1/0, "
                       "пароль задан 1/0, ФИО через табуляцию)") {}

 private:
  void Show(const Session& session, std::ostream& out, bool json) const override {
    PrintUserList(session.users, out, json);
  }
};

class UserCommands final : public CommandGroup {
 public:
  UserCommands() : CommandGroup("user", "Учетные записи веб-пользователей") {
    Add(std::make_unique<UserAdd>());
    Add(std::make_unique<UserModify>());
    Add(std::make_unique<UserRemove>());
    // One class serves two commands: the flag selects the command's name, its help and the value
    // it writes.
    Add(std::make_unique<UserEnable>(true));
    Add(std::make_unique<UserEnable>(false));
    Add(std::make_unique<UserPasswd>());
    Add(std::make_unique<UserShow>());
    Add(std::make_unique<UserList>());
  }
};

}  // namespace

std::unique_ptr<CommandGroup> MakeUserCommands() { return std::make_unique<UserCommands>(); }
