#include "Varnelctl.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/AccountCommand.h"
#include "cli/AccountFields.h"
#include "cli/CommandLineText.h"
#include "cli/ConfigDocument.h"
#include "cli/ConfigDocumentReader.h"
#include "cli/DocumentDiff.h"
#include "cli/HistoryCommand.h"
#include "cli/ReadCommands.h"
#include "cli/ServiceCommand.h"
#include "cli/StoreChange.h"
#include "cli/SystemLogEntries.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "model/AddressList.h"
#include "model/AdministratorLogin.h"
#include "model/ConfigHistory.h"
#include "model/GeneralSettings.h"
#include "model/ReportAccess.h"
#include "model/ServiceControl.h"
#include "model/SettingRules.h"
#include "model/StoreRevision.h"
#include "model/UserEditor.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"
#include "platform/PrivateFile.h"
#include "platform/Registry.h"
#include "platform/ServiceState.h"
#include "platform/SystemWords.h"

namespace {

// A refusal of the gate, shown as the window shows its start-up messages: as it is.
class Refusal : public AppError {
 public:
  using AppError::AppError;
};

// A wrong command line found after parsing (exit code 2).
class UsageError : public AppError {
 public:
  using AppError::AppError;
};

constexpr const char* kExitCodes =
    "Коды завершения: 0 — выполнено; 1 — отказ или ошибка (сообщение в стандартном потоке ошибок, "
    "ничего не изменено); 2 — неверная командная строка; 3 — diff или import --dry-run: есть различия, "
    "загрузка изменила бы конфигурацию; 4 — изменения сохранены, но сервер не уведомлен "
    "(не удалось записать файл сигнала; он будет записан при следующем изменении).";

// Text of the program (code page 1251) for the console: UTF-8 with LF line ends.
std::string ConsoleText(std::string_view ansi) {
  return ReplaceSubstring(cp1251::ToUtf8(ansi), "\r\n", "\n", rfReplaceAll);
}

std::string U(const char* utf8) { return Ansi(utf8); }

// A file named on the command line (UTF-8) as the host names it.
std::filesystem::path FilePath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// One line of a stream, without its line break; nothing at the end of the input.
std::optional<std::string> ReadLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The most of a password file that is read: its first line is the password.
constexpr std::size_t kPasswordFileBytes = 64 * 1024;

// Why a password file is not taken, as ssh refuses a private key that others can read.
std::string PasswordFileRefusal(const std::string& file, const SecretFileContent& content) {
  std::string reason;
  switch (content.fault) {
    case SecretFileFault::None: break;
    case SecretFileFault::Missing: reason = U("файла нет"); break;
    case SecretFileFault::Directory: reason = U("это каталог, а не файл"); break;
    case SecretFileFault::NotAFile: reason = U("это не обычный файл"); break;
    case SecretFileFault::SymbolicLink: reason = U("это символическая ссылка; укажите сам файл"); break;
    case SecretFileFault::OpenToOthers:
      reason = U("файл доступен не только владельцу; оставьте доступ только ему (chmod 600)");
      break;
    case SecretFileFault::Unreadable: reason = content.reason; break;
  }
  return FormatText(U("Не удалось прочитать пароль пользователя Administrator из файла \"%s\": "), file) + reason;
}

struct GlobalOptions {
  std::string adminPasswordFile;
  bool adminPasswordStdin = false;
  std::string command;  // the commands named on the line, for the system log
  bool quiet = false;
};

// The Administrator password, from the file, the standard input or the terminal (UTF-8).
std::string AdministratorPasswordInput(const GlobalOptions& options, CliConsole& console) {
  std::optional<std::string> typed;
  if (!options.adminPasswordFile.empty()) {
    const std::string shown = cp1251::FromUtf8(options.adminPasswordFile).value_or(options.adminPasswordFile);
    const SecretFileContent file = ReadSecretFile(FilePath(options.adminPasswordFile), kPasswordFileBytes);
    if (file.fault != SecretFileFault::None) throw Refusal(PasswordFileRefusal(shown, file));
    // An empty file holds the empty password.
    std::istringstream lines(file.bytes);
    typed = ReadLine(lines).value_or(std::string());
  } else if (options.adminPasswordStdin) {
    typed = ReadLine(console.in);
    if (!typed) throw Refusal(U("Пароль пользователя Administrator не получен со стандартного ввода"));
  } else {
    typed = console.askSecret ? console.askSecret("Пароль пользователя Administrator: ") : std::nullopt;
    if (!typed) {
      throw Refusal(U("Пароль пользователя Administrator не введен: нет терминала. Укажите "
                      "--admin-password-file ФАЙЛ или --admin-password-stdin"));
    }
  }
  return FieldText(*typed, U("Пароль пользователя Administrator"));
}

// What the gate lets through to: the store with the accounts and the settings as loaded.
struct Session {
  std::unique_ptr<Registry> store;
  TUserListClass users;
  GeneralSettings settings;
};

// The gate of the window's start-up, step by step with its messages; a refusal changes nothing.
// A command that replaces or leaves the accounts reads of them only the Administrator's password.
std::unique_ptr<Session> PassGate(const PlatformServices& platform, const GlobalOptions& options,
                                  CliConsole& console, bool loadAccounts) {
  auto session = std::make_unique<Session>();
  StartupGateSteps steps;
  steps.hasRights = [&platform] { return HasAdminRights(platform.root); };
  steps.rightsMessage = [&platform] { return AdminRightsMessage(platform.root, RightsAsker::CommandLine); };
  steps.load = [&]() -> std::optional<std::string> {
    session->store = platform.OpenStore();
    std::string remembered;
    if (loadAccounts) {
      if (!session->users.LoadFromRegistry(*session->store)) return std::nullopt;
      remembered = RememberedAdministratorPassword(session->users);
    } else if (!TUserListClass::LoadAdministratorPassword(*session->store, remembered)) {
      return std::nullopt;
    }
    session->settings = LoadGeneralSettings(*session->store).value_or(GeneralSettings{});
    return remembered;
  };
  steps.askPassword = [&]() -> std::optional<std::string> { return AdministratorPasswordInput(options, console); };
  steps.refuse = [&](const std::string& message) {
    // A wrong Administrator password leaves its entry in the system log.
    if (message == WrongPasswordMessage()) LogRefusedPassword(platform, options.command);
    throw Refusal(message);
  };
  PassStartupGate(steps);
  return session;
}

// A new password: from the standard input, or typed twice on the terminal.
std::string NewPassword(bool fromStdin, CliConsole& console) {
  std::optional<std::string> password;
  std::string confirmation;
  if (fromStdin) {
    password = ReadLine(console.in);
    if (!password) throw Refusal(U("Пароль не получен со стандартного ввода"));
    confirmation = *password;
  } else {
    if (console.askSecret) password = console.askSecret("Новый пароль: ");
    if (!password) throw Refusal(U("Пароль не введен: нет терминала. Укажите --password-stdin"));
    const auto again = console.askSecret("Подтверждение пароля: ");
    if (!again) throw Refusal(U("Пароль не введен: нет терминала. Укажите --password-stdin"));
    confirmation = *again;
  }
  const std::string ansi = FieldText(*password, PasswordCaption());
  if (FieldText(confirmation, ConfirmPasswordCaption()) != ansi) throw AppError(PasswordConfirmationMessage());
  return ansi;
}

void PrintChangeText(CliConsole& console, bool changed, bool dryRun, std::string_view doneUtf8) {
  if (!changed) {
    console.out << "Изменений нет\n";
  } else if (dryRun) {
    console.out << "Будут внесены изменения (пробный запуск: ничего не записано)\n";
  } else {
    console.out << doneUtf8 << "\n";
  }
}

// ---- settings ----

void ApplySetting(GeneralSettings& settings, std::string_view name, std::string_view utf8) {
  const auto text = cp1251::FromUtf8(utf8);
  if (!text) {
    throw AppError(name == "ComputerName" ? ComputerNameOutsideCodePageMessage() : OutsideCodePageMessage(name));
  }
  SetSettingFromText(settings, name, *text);
}

// The assignments NAME=VALUE with the setting's name as the store writes it.
std::vector<std::pair<std::string, std::string>> ParseAssignments(const std::vector<std::string>& assignments) {
  std::vector<std::pair<std::string, std::string>> parsed;
  for (const std::string& assignment : assignments) {
    const std::size_t eq = assignment.find('=');
    const std::string name = assignment.substr(0, eq);
    const std::string_view known = SettingName(name);
    if (eq == std::string::npos || known.empty()) {
      std::string list;
      for (const std::string_view candidate : SettingNames) list += (list.empty() ? "" : ", ") + std::string(candidate);
      throw UsageError(FormatText(U("Ожидается ИМЯ=ЗНАЧЕНИЕ с именем параметра из списка: %s; получено \""), list) +
                       cp1251::FromUtf8(assignment).value_or("?") + "\"");
    }
    parsed.emplace_back(std::string(known), assignment.substr(eq + 1));
  }
  return parsed;
}

void ShowSettingsText(const GeneralSettings& s, std::ostream& out) {
  out << "Настройки:\n"
      << "  RegRequest = " << s.RegRequest << "\t(требовать авторизации пользователей)\n"
      << "  SvodnRep = " << s.SvodnRep << "\t(сводные отчеты по сети АЗС)\n"
      << "  ComputerName = " << ConsoleText(s.ComputerName) << "\t(адрес сервера Varnel)\n"
      << "  PeriodAllSmena = " << s.PeriodAllSmena
      << "\t(0: дата открытия И дата закрытия смены, 1: дата открытия, -1: не выбрано)\n"
      << "  ServerTCPPort = " << s.ServerTCPPort << "\t(порт сервера)\n"
      << "  ClientTCPPort = " << s.ClientTCPPort << "\t(порт подключения клиента)\n"
      << "  UseDCOM = " << s.UseDCOM << "\t(1: через DCOM, 0: через TCP/IP)\n"
      << "  ClientTab = " << s.ClientTab << "\t(1: страница клиента, 0: страница сервера)\n";
}

void ShowUserText(const TUserItem& user, std::ostream& out) {
  out << ConsoleText(user.UserName) << "\n"
      << "  ФИО пользователя: " << ConsoleText(user.FullName) << "\n"
      << "  Права пользователя: " << user.UserType;
  if (const std::string role = RoleName(user.UserType); !role.empty()) out << " " << ConsoleText(role);
  out << "\n"
      << "  Обслуживание пользователя разрешено: " << (user.Enabled ? "да" : "нет") << "\n"
      << "  Пароль: " << ConsoleText(PasswordColumnText(user.Password)) << "\n";
  const AddressList list = LoadAddrList(user.AddrList);
  out << "  IP-адреса: " << (list.rows.empty() ? "не ограничены" : list.deny ? "только запрещенные" : "только разрешенные")
      << "\n";
  for (const std::string& row : list.rows) {
    const AddressEntry entry = SplitEntry(row);
    out << "    " << ConsoleText(entry.address);
    if (!entry.description.empty()) out << "  " << ConsoleText(entry.description);
    out << "\n";
  }
  out << "  Отчеты: ";
  if (user.Reports.empty()) {
    out << "все (НЕ НАСТРОЕНО)\n";
  } else {
    const std::vector<std::string> open = OpenReportIdentifiers(user.Reports, CatalogueReportIdentifiers());
    if (open.empty()) out << "нет";
    for (std::size_t i = 0; i < open.size(); ++i) out << (i ? ", " : "") << open[i];
    out << "\n";
  }
}

// ---- accounts ----

struct UserOptions {
  std::string name;
  std::string newName;
  std::string fullName;
  std::string role;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  bool noAddresses = false;
  std::string reports;
  bool enabled = false;
  bool passwordStdin = false;
  bool json = false;
};

// The index of the account of that name (any letter case).
int FindAccount(const TUserListClass& users, const std::string& utf8Name) {
  const std::string name = FieldText(utf8Name, UserNameCaption());
  for (int i = 0; i < users.Count(); ++i) {
    if (AnsiSameText(users.GetUser(i).UserName, name)) return i;
  }
  throw AppError(FormatText(U("Пользователь \"%s\" не найден"), name));
}

// ---- the program ----

class Program {
 public:
  Program(const PlatformServices& platform, CliConsole& console) : platform_(platform), console_(console) {}

  int Run(const std::vector<std::string>& args);

 private:
  void Build(CLI::App& app);
  // The command line names this command: `action` runs once the whole line is parsed.
  void Runs(CLI::App* command, std::function<void()> action) {
    command->callback([this, command, action = std::move(action)] {
      command_ = action;
      // The commands named, as the history and the system log record them: "varnelctl user add".
      global_.command = CommandPath(*command);
    });
  }
  // The gate; `loadAccounts` for the commands that show or change accounts one by one.
  Session& Gate(bool loadAccounts = true) {
    if (!session_) session_ = PassGate(platform_, global_, console_, loadAccounts);
    return *session_;
  }
  // A changing command: its change read, checked and written in one transaction after the
  // gate, then the server told of it (or of an earlier change it was not told of).
  bool Write(const std::function<StoreChange()>& prepare, bool dryRun = false) {
    Registry& store = *Gate(false).store;
    ChangeCount count;
    const bool changed = WriteWithLogEntry(platform_, global_.command, dryRun, count, [&] {
      return ApplyChange(store, CountingChange(platform_, store, prepare, dryRun, count), dryRun,
                         ChangeSourceOf(global_.command));
    });
    if (!dryRun) Tell(changed);
    return changed;
  }
  bool Write(const AccountCommand& command) {
    ChangeCount count = CountOf(command);
    const bool changed = WriteWithLogEntry(platform_, global_.command, false, count, [&] {
      return ApplyAccountCommand(*Gate(false).store, command, ChangeSourceOf(global_.command));
    });
    Tell(changed);
    return changed;
  }
  void Tell(bool changed) { notTold_ = TellServer(*Gate(false).store, platform_.root, changed); }
  // What a writing command says it did; nothing with --quiet.
  void PrintChange(CliConsole& console, bool changed, bool dryRun, std::string_view doneUtf8) {
    if (!global_.quiet) PrintChangeText(console, changed, dryRun, doneUtf8);
  }

  void Show();
  void Set();
  void UserAdd();
  void UserModify();
  void UserRemove();
  void UserEnable(bool enabled);
  void UserPasswd();
  void UserShow();
  void UserList();
  void Export();
  ImportedConfiguration ReadDocument(bool loadAccounts);
  // Lists every problem of the document and refuses it, when it has any.
  void RefuseProblems(const ImportedConfiguration& document);
  void Import();
  void Diff();
  void History();
  void Rollback();
  void Service(const std::string& action);

  const PlatformServices& platform_;
  CliConsole& console_;
  std::unique_ptr<Session> session_;
  GlobalOptions global_;
  std::function<void()> command_;
  std::optional<std::string> notTold_;  // why the server was not told of a change

  bool json_ = false;
  std::vector<std::string> assignments_;
  UserOptions user_;
  std::string file_;
  bool dryRun_ = false;
  bool withoutPasswords_ = false;
  std::string revision_;   // rollback REV
  std::string revision2_;  // diff REV REV2
  int exitCode_ = ExitDone;
};

void Program::Build(CLI::App& app) {
  UseRussianCommandLine(app, "varnelctl");
  app.description(
      "varnelctl — настройка сервера Varnel из командной строки: параметры, веб-пользователи, "
      "выгрузка и загрузка всей конфигурации, служба сервера. Работает с хранилищем параметров " +
      MachineRoot::EnvironmentPlaceText() +
      " и требует, как и программа конфигурации, права на запись в хранилище и пароль пользователя "
      "Administrator.");
  app.footer(kExitCodes);
  app.require_subcommand(1, 1);
  app.fallthrough();

  auto* file = app.add_option("--admin-password-file", global_.adminPasswordFile,
                              "Взять пароль пользователя Administrator из первой строки файла (вместо "
                              "запроса на терминале)");
  auto* stdinFlag = app.add_flag("--admin-password-stdin", global_.adminPasswordStdin,
                                 "Взять пароль пользователя Administrator из первой строки стандартного ввода");
  file->excludes(stdinFlag);
  app.add_flag("-q,--quiet", global_.quiet,
               "Не сообщать о выполненных изменениях (результат виден по коду завершения)");

  auto* show = app.add_subcommand("show", "Показать параметры и учетные записи (пароли не показываются)");
  show->add_flag("--json", json_, "Вывести в формате JSON");
  Runs(show, [this] { Show(); });

  auto* set = app.add_subcommand(
      "set",
      "Записать параметры ИМЯ=ЗНАЧЕНИЕ: RegRequest, SvodnRep, UseDCOM, ClientTab (1 или 0; UseDCOM также "
      "dcom или tcp), ComputerName (текст), PeriodAllSmena (0 или 1), ServerTCPPort, ClientTCPPort (целое "
      "число, как в окне программы)");
  set->add_option("assignments", assignments_, "ИМЯ=ЗНАЧЕНИЕ")->required();
  Runs(set, [this] { Set(); });

  auto* user = app.add_subcommand("user", "Учетные записи веб-пользователей");
  user->require_subcommand(1, 1);
  const auto addressOptions = [this](CLI::App* command) {
    auto* allow = command->add_option("--allow", user_.allow,
                                      "Разрешенный IP-адрес ШАБЛОН[=ОПИСАНИЕ] (можно повторять)");
    auto* deny = command->add_option("--deny", user_.deny, "Запрещенный IP-адрес ШАБЛОН[=ОПИСАНИЕ] (можно повторять)");
    allow->excludes(deny);
    allow->allow_extra_args(false);
    deny->allow_extra_args(false);
    command->add_option("--reports", user_.reports,
                        "Доступ к отчетам: all (все, не настроено), none (нет) или идентификаторы через запятую "
                        "(1.2,2.20)");
    command->add_option("--full-name", user_.fullName, "ФИО пользователя");
    return std::pair{allow, deny};
  };
  const std::string roles = "Права: 0 Администратор, 1 Старший оператор, 2 Оператор, 3 Товаровед (номер или название)";

  auto* add = user->add_subcommand("add", "Добавить учетную запись");
  add->add_option("name", user_.name, "Имя пользователя (логин)")->required();
  add->add_option("--role", user_.role, roles)->required();
  addressOptions(add);
  add->add_flag("--enabled", user_.enabled, "Обслуживание пользователя разрешено (без этого флага — запрещено)");
  add->add_flag("--password-stdin", user_.passwordStdin,
                "Взять пароль из строки стандартного ввода (иначе он запрашивается дважды на терминале)");
  Runs(add, [this] { UserAdd(); });

  auto* modify = user->add_subcommand("modify", "Изменить учетную запись (пароль меняет passwd)");
  modify->add_option("name", user_.name, "Имя пользователя")->required();
  modify->add_option("--name", user_.newName, "Новое имя пользователя");
  modify->add_option("--role", user_.role, roles);
  auto [allow, deny] = addressOptions(modify);
  auto* clear = modify->add_flag("--no-addresses", user_.noAddresses, "Очистить список IP-адресов");
  clear->excludes(allow);
  clear->excludes(deny);
  Runs(modify, [this] { UserModify(); });

  auto* remove = user->add_subcommand("remove", "Удалить учетную запись");
  remove->add_option("name", user_.name, "Имя пользователя")->required();
  Runs(remove, [this] { UserRemove(); });

  auto* enable = user->add_subcommand("enable", "Разрешить обслуживание пользователя");
  enable->add_option("name", user_.name, "Имя пользователя")->required();
  Runs(enable, [this] { UserEnable(true); });
  auto* disable = user->add_subcommand("disable", "Запретить обслуживание пользователя");
  disable->add_option("name", user_.name, "Имя пользователя")->required();
  Runs(disable, [this] { UserEnable(false); });

  auto* passwd = user->add_subcommand("passwd", "Задать пароль пользователя");
  passwd->add_option("name", user_.name, "Имя пользователя")->required();
  passwd->add_flag("--password-stdin", user_.passwordStdin,
                   "Взять пароль из строки стандартного ввода (после строки пароля Administrator, если и он "
                   "берется оттуда); иначе он запрашивается дважды на терминале");
  Runs(passwd, [this] { UserPasswd(); });

  auto* userShow = user->add_subcommand("show", "Показать учетную запись");
  userShow->add_option("name", user_.name, "Имя пользователя")->required();
  userShow->add_flag("--json", user_.json, "Вывести в формате JSON");
  Runs(userShow, [this] { UserShow(); });

  auto* userList = user->add_subcommand("list", "Перечислить учетные записи: по строке на каждую (имя, права, "
                                                "обслуживание 1/0, пароль задан 1/0, ФИО через табуляцию)");
  userList->add_flag("--json", json_, "Вывести в формате JSON");
  Runs(userList, [this] { UserList(); });

  auto* exportCommand = app.add_subcommand(
      "export", "Выгрузить всю конфигурацию в JSON (пароли — в зашифрованном виде) в ФАЙЛ, доступный только "
                "владельцу, или в стандартный вывод");
  exportCommand->add_option("file", file_, "ФАЙЛ (без него или \"-\" — стандартный вывод)");
  exportCommand->add_flag("--without-passwords", withoutPasswords_,
                          "Без паролей (без полей password_text): документ для хранения в системе контроля "
                          "версий; при загрузке такого документа учетные записи сохраняют свои пароли");
  Runs(exportCommand, [this] { Export(); });

  auto* importCommand = app.add_subcommand(
      "import",
      "Заменить параметры и все учетные записи конфигурацией из JSON-файла (как его выгружает export). "
      "Документ проверяется целиком; при любой ошибке ничего не записывается. Без изменений не пишется "
      "ничего, даже файл сигнала серверу");
  importCommand->add_option("file", file_, "ФАЙЛ (\"-\" — стандартный ввод)")->required();
  importCommand->add_flag("--dry-run", dryRun_,
                          "Только проверить и сообщить, изменилось бы что-нибудь: код завершения 0 — нет, 3 — да");
  importCommand->add_flag("--json", json_, "Сообщить результат в формате JSON: {\"changed\": ..., \"dry_run\": ...}");
  Runs(importCommand, [this] { Import(); });

  auto* diff = app.add_subcommand(
      "diff", "Показать, что изменила бы загрузка (import) JSON-документа: параметры и учетные записи (пароли — "
              "только \"изменен\" или \"без изменений\"). Ничего не записывается");
  diff->add_option("file", file_,
                   "ФАЙЛ (\"-\" — стандартный ввод; файл с именем из одних цифр указывается как ./12)")
      ->required();
  diff->add_option("revision2", revision2_,
                   "РЕВИЗИЯ2: с ФАЙЛОМ-ревизией (номер из varnelctl history) сравнить эту ревизию, а не текущую "
                   "конфигурацию");
  diff->add_flag("--json", json_, "Вывести в формате JSON");
  diff->footer("Вместо ФАЙЛА можно указать номер ревизии из истории (varnelctl history): varnelctl diff 12 "
               "покажет, что изменилось с ревизии 12, varnelctl diff 12 15 — между ревизиями. "
               "Коды завершения: 0 — изменений нет; 3 — загрузка внесла бы изменения (ревизии различаются); "
               "1 — отказ или ошибка; 2 — неверная командная строка.");
  Runs(diff, [this] { Diff(); });

  auto* history = app.add_subcommand(
      "history", "Показать историю изменений конфигурации: ревизия, время, учетная запись ОС, источник изменения "
                 "и что изменилось (пароли не показываются)");
  history->add_flag("--json", json_, "Вывести в формате JSON");
  Runs(history, [this] { History(); });

  auto* rollback = app.add_subcommand(
      "rollback", "Вернуть конфигурацию (параметры и все учетные записи, с паролями) к ревизии из истории. "
                  "Откат записывается как новая ревизия; история не переписывается. Сервер уведомляется");
  rollback->add_option("revision", revision_, "РЕВИЗИЯ (номер из varnelctl history)")->required();
  rollback->add_flag("--dry-run", dryRun_,
                     "Только показать, что изменил бы откат: код завершения 0 — ничего, 3 — что-то");
  rollback->add_flag("--json", json_, "Вывести результат в формате JSON");
  Runs(rollback, [this] { Rollback(); });

  auto* service = app.add_subcommand("service", "Служба сервера VarnelService");
  service->require_subcommand(1, 1);
  for (const auto& [name, help] : std::vector<std::pair<std::string, std::string>>{
           {"install", "Установить службу (TarvexWebService.exe /INSTALL)"},
           {"uninstall", "Удалить службу (TarvexWebService.exe /UNINSTALL); служба должна быть остановлена"},
           {"start", "Запустить службу (NET START VarnelService) и показать результат"},
           {"stop", "Остановить службу (NET STOP VarnelService) и показать результат"},
           {"status", "Показать, есть ли файл сервера и запущена ли служба (код завершения 1, если "
                      "состояние службы неизвестно)"}}) {
    auto* action = service->add_subcommand(name, help);
    if (name == "status") action->add_flag("--json", json_, "Вывести в формате JSON");
    Runs(action, [this, name = name] { Service(name); });
  }
}

int Program::Run(const std::vector<std::string>& args) {
  CLI::App app;
  Build(app);
  LocalizeCommandLine(app);
  try {
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error, console_.out, console_.err);
    return code == 0 ? ExitDone : ExitUsage;
  }
  try {
    command_();
    if (notTold_) {
      console_.err << "varnelctl: " << ConsoleText(FinishErrorText(ServerNotToldMessage(*notTold_))) << "\n";
      return ExitServerNotTold;
    }
    return exitCode_;
  } catch (const UsageError& error) {
    console_.err << "varnelctl: " << ConsoleText(error.Message()) << "\n";
    return ExitUsage;
  } catch (const Refusal& error) {
    console_.err << "varnelctl: " << ConsoleText(error.Message()) << "\n";
  } catch (const AppError& error) {
    console_.err << "varnelctl: " << ConsoleText(FinishErrorText(error.Message())) << "\n";
  } catch (const std::exception& error) {
    console_.err << "varnelctl: " << error.what() << "\n";
  }
  return ExitRefused;
}

void Program::Show() {
  Session& session = Gate();
  if (json_) {
    // For programs: one compact line, straight into the stream (people read `show`, or pass
    // this through a formatter).
    console_.out << ShowDocument(session.settings, session.users) << "\n";
    return;
  }
  ShowSettingsText(session.settings, console_.out);
  console_.out << "Пользователи (" << session.users.Count() << "):\n";
  for (const auto& user : session.users.Items) ShowUserText(*user, console_.out);
}

void Program::Set() {
  const auto parsed = ParseAssignments(assignments_);
  Registry& store = *Gate(false).store;
  GeneralSettings settings;
  const bool changed = Write([&] {
    settings = LoadGeneralSettings(store).value_or(GeneralSettings{});
    for (const auto& [name, value] : parsed) ApplySetting(settings, name, value);
    StoreChange change;
    change.settings = &settings;
    return change;
  });
  PrintChange(console_, changed, false, "Настройки сохранены");
}

void Program::UserAdd() {
  const std::int32_t role = ParseRole(user_.role);
  TUserEditorFields fields;
  fields.UserName = FieldText(user_.name, UserNameCaption());
  fields.FullName = FieldText(user_.fullName, FullNameCaption());
  fields.UserType = role;
  fields.Enabled = user_.enabled;
  fields.AddrList = AddressListText(user_.deny.empty() ? user_.allow : user_.deny, !user_.deny.empty());
  fields.Reports = ParseReports(user_.reports.empty() ? "all" : user_.reports);
  AccountCommand command{.kind = AccountCommand::Kind::Add, .name = {}, .renames = false, .edit = [&](TUserEditorFields& edited) { edited = fields; }};
  // Checked before the new password is asked for, and again where it is written.
  ApplyAccountCommand(*Gate(false).store, command, ChangeSourceOf(global_.command), /*dryRun=*/true);
  fields.Password = NewPassword(user_.passwordStdin, console_);
  fields.ConfirmPassword = fields.Password;
  PrintChange(console_, Write(command), false, "Учетная запись сохранена");
}

void Program::UserModify() {
  std::optional<std::int32_t> role;
  if (!user_.role.empty()) role = ParseRole(user_.role);
  std::optional<std::string> addrList;
  if (user_.noAddresses) addrList = std::string();
  if (!user_.allow.empty() || !user_.deny.empty()) {
    addrList = AddressListText(user_.deny.empty() ? user_.allow : user_.deny, !user_.deny.empty());
  }
  std::optional<std::string> reports;
  if (!user_.reports.empty()) reports = ParseReports(user_.reports);
  const std::string name = FieldText(user_.name, UserNameCaption());
  std::optional<std::string> newName;
  if (!user_.newName.empty()) newName = FieldText(user_.newName, UserNameCaption());
  std::optional<std::string> fullName;
  if (!user_.fullName.empty()) fullName = FieldText(user_.fullName, FullNameCaption());

  const AccountCommand command{
      .kind = AccountCommand::Kind::Change, .name = name, .renames = newName.has_value(),
      .edit = [&](TUserEditorFields& fields) {
        if (newName) fields.UserName = *newName;
        if (fullName) fields.FullName = *fullName;
        if (role) fields.UserType = *role;
        if (addrList) fields.AddrList = *addrList;
        if (reports) fields.Reports = *reports;
      }};
  Gate(false);
  PrintChange(console_, Write(command), false, "Учетная запись сохранена");
}

void Program::UserRemove() {
  const AccountCommand command{
      .kind = AccountCommand::Kind::Remove, .name = FieldText(user_.name, UserNameCaption()), .renames = false, .edit = {}};
  Gate(false);
  PrintChange(console_, Write(command), false, "Учетная запись удалена");
}

void Program::UserEnable(bool enabled) {
  const AccountCommand command{.kind = AccountCommand::Kind::Change,
                               .name = FieldText(user_.name, UserNameCaption()),
                               .renames = false,
                               .edit = [enabled](TUserEditorFields& fields) { fields.Enabled = enabled; }};
  Gate(false);
  PrintChange(console_, Write(command), false, "Учетная запись сохранена");
}

void Program::UserPasswd() {
  std::string password;
  const AccountCommand command{.kind = AccountCommand::Kind::Change,
                               .name = FieldText(user_.name, UserNameCaption()),
                               .renames = false,
                               .edit = [&password](TUserEditorFields& fields) {
                                 fields.Password = password;
                                 fields.ConfirmPassword = password;
                               }};
  // The account must exist before its new password is asked for.
  ApplyAccountCommand(*Gate(false).store, command, ChangeSourceOf(global_.command), /*dryRun=*/true);
  password = NewPassword(user_.passwordStdin, console_);
  PrintChange(console_, Write(command), false, "Пароль сохранен");
}

void Program::UserShow() {
  Session& session = Gate();
  const TUserItem& user = session.users.GetUser(FindAccount(session.users, user_.name));
  if (user_.json) {
    console_.out << ShowUser(user) << "\n";
  } else {
    ShowUserText(user, console_.out);
  }
}

void Program::UserList() { PrintUserList(Gate().users, console_.out, json_); }

void Program::Export() {
  Session& session = Gate();
  const std::string document = ExportDocument(session.settings, session.users, !withoutPasswords_);
  if (file_.empty() || file_ == "-") {
    console_.out << document;
    return;
  }
  WriteOwnerOnlyFile(FilePath(file_), document);
}

// The document of the command line, checked whole and completed from the store.
// `loadAccounts` for a command that needs the stored accounts besides.
ImportedConfiguration Program::ReadDocument(bool loadAccounts) {
  if (file_ == "-" && global_.adminPasswordStdin) {
    throw UsageError(U("Стандартный ввод не может нести и пароль, и документ: укажите --admin-password-file"));
  }
  // The accounts as stored: the document is read against them.
  Session& session = Gate();
  ImportedConfiguration document = ReadImportDocument(ReadDocumentText(file_, console_.in), &session.users);
  if (document.problems.empty() && loadAccounts) KeepStoredPasswords(document, session.users);
  RefuseProblems(document);
  return document;
}

void Program::RefuseProblems(const ImportedConfiguration& document) {
  if (document.problems.empty()) return;
  for (const DocumentProblem& problem : document.problems) {
    console_.err << "varnelctl: " << problem.path << ": " << ConsoleText(problem.message) << "\n";
  }
  throw Refusal(U("Документ не принят (ошибок: ") + std::to_string(document.problems.size()) +
                U("); ничего не записано"));
}

void Program::Import() {
  ImportedConfiguration document = ReadDocument(false);
  // The stored configuration is read in the transaction that writes the document: the passwords
  // the document leaves out are kept, and what equals the configuration in effect is not written,
  // also where the store leaves it implicit.
  TUserListClass stored;
  const bool changed = Write([&] {
    Registry& store = *Gate(false).store;
    stored.LoadFromRegistry(store);
    KeepStoredPasswords(document, stored);
    RefuseProblems(document);
    StoreChange change;
    if (!SameAccounts(*document.users, stored)) change.users = document.users.get();
    if (document.settings != LoadGeneralSettings(store).value_or(GeneralSettings{})) change.settings = &document.settings;
    return change;
  }, dryRun_);
  if (json_) {
    Json result = Json::object();
    result["changed"] = changed;
    result["dry_run"] = dryRun_;
    console_.out << result.dump() << "\n";
  } else {
    PrintChange(console_, changed, dryRun_, "Конфигурация загружена");
  }
  if (dryRun_ && changed) exitCode_ = ExitWouldChange;
}

void Program::Diff() {
  if (IsRevisionArgument(file_)) {
    std::optional<StoreRevision> to;
    if (!revision2_.empty()) to = RevisionArgument(revision2_);
    const bool differs = PrintRevisionDiff(console_.out, *Gate(false).store, RevisionArgument(file_), to, json_);
    exitCode_ = differs ? ExitWouldChange : ExitDone;
    return;
  }
  if (!revision2_.empty()) throw UsageError(U("Вторая ревизия сравнивается только с ревизией, а не с файлом"));
  const ImportedConfiguration document = ReadDocument(true);
  Session& session = Gate();
  // As import decides: what equals the configuration in effect would not be written.
  StoreChange change;
  if (!SameAccounts(*document.users, session.users)) change.users = document.users.get();
  if (document.settings != session.settings) change.settings = &document.settings;
  const bool changed = WouldChange(*session.store, change);
  const ConfigurationPair pair{session.settings, session.users, document.settings, *document.users};
  const ConfigDiff diff = CompareConfigurations(session.settings, session.users, document.settings, *document.users);
  if (json_) {
    console_.out << DiffJson(pair, diff, changed).dump() << "\n";
  } else {
    PrintDiff(console_.out, pair, diff, changed);
  }
  exitCode_ = changed ? ExitWouldChange : ExitDone;
}

void Program::History() {
  PrintHistory(console_.out, ListRevisions(*Gate(false).store), json_);
}

void Program::Rollback() {
  Registry& store = *Gate(false).store;
  RollbackChange rollback(store, RevisionArgument(revision_));
  const bool changed = Write([&] { return rollback.Prepare(); }, dryRun_);
  rollback.Print(console_.out, changed, dryRun_, json_);
  if (dryRun_ && changed) exitCode_ = ExitWouldChange;
}

void Program::Service(const std::string& action) {
  Gate(false);
  const ShowInformation show = [this](std::string_view, std::string_view text) {
    console_.out << ConsoleText(text) << "\n";
  };
  if (action != "status") {
    RunServiceCommand(platform_, action, show);
  } else {
    const ServiceStatus status{ShownPath(platform_.root, ServerExecutable), platform_.root.FileExists(ServerExecutable),
                               QueryServiceState(ServiceName)};
    if (!PrintServiceStatus(status, console_.out, json_)) exitCode_ = ExitRefused;
  }
}

}  // namespace

int RunVarnelctl(const std::vector<std::string>& args, const PlatformServices& platform, CliConsole& console) {
  Program program(platform, console);
  return program.Run(args);
}
