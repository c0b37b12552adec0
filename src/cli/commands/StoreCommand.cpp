/*
 * Gives the commands that work on the store their common course: arguments checked, gate passed,
 * command executed, changes written and reported. Run fills session_ through PassGate, and both
 * Write overloads take the store from it, so neither may be called before the gate has been
 * passed. They build their request with Request, run the write inside WriteWithLogEntry and leave
 * in the context whether the server could not be told. PrintChange and PrintAltered then report
 * the result, and ShowingCommand and DryRunOptions add what the showing and dry-run commands
 * share.
 */
#include "StoreCommand.h"

#include <CLI/CLI.hpp>
#include <sstream>

#include "cli/AccountFields.h"
#include "cli/ConsoleText.h"
#include "cli/SystemLogEntries.h"
#include "common/Cp1251.h"
#include "document/DocumentDiff.h"
#include "model/AccountEdit.h"
#include "model/AdministratorLogin.h"
#include "model/ConfigHistory.h"
#include "model/StoreRevision.h"
#include "platform/PlatformServices.h"
#include "platform/PrivateFile.h"
#include "platform/SystemWords.h"

namespace {

std::string U(const char* utf8) { return Ansi(utf8); }

// The most of a password file that is read: its first line is the password.
constexpr std::size_t kPasswordFileBytes = 64 * 1024;

// Why a password file is not taken, as ssh refuses a private key that others can read.
std::string PasswordFileRefusal(const std::string& file, const SecretFileContent& content) {
  // Stays empty for SecretFileFault::None, so the caller must test for a fault first. For
  // Unreadable the reason comes with the content.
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

// The Administrator password, from the file, the standard input or the terminal (UTF-8).
std::string AdministratorPasswordInput(const GlobalOptions& options, CliConsole& console) {
  std::optional<std::string> typed;
  // The password file wins over --admin-password-stdin, and the terminal is asked only when
  // neither is given. WrongPasswordText repeats this order and must change with it, or it would
  // name the wrong source.
  if (!options.adminPasswordFile.empty()) {
    const std::string shown = cp1251::FromUtf8(options.adminPasswordFile).value_or(options.adminPasswordFile);
    const SecretFileContent file = ReadSecretFile(FilePath(options.adminPasswordFile), kPasswordFileBytes);
    if (file.fault != SecretFileFault::None) throw Refusal(PasswordFileRefusal(shown, file));
    // An empty file holds the empty password.
    std::istringstream lines(file.bytes);
    typed = ReadLine(lines).value_or(std::string());
  } else if (options.adminPasswordStdin) {
    typed = ReadLine(console.in);
    // No line at all on the standard input is refused, unlike an empty password file, which counts
    // as the empty password.
    if (!typed) throw Refusal(U("Пароль пользователя Administrator не получен со стандартного ввода"));
  } else {
    // askSecret may be unset, and calling an empty std::function would throw; no function and no
    // answer both end in the same refusal.
    typed = console.askSecret ? console.askSecret("Пароль пользователя Administrator: ") : std::nullopt;
    if (!typed) {
      throw Refusal(
          U("Пароль пользователя Administrator не введен: нет терминала. Укажите "
            "--admin-password-file ФАЙЛ или --admin-password-stdin"));
    }
  }
  return FieldText(*typed, U("Пароль пользователя Administrator"));
}

// A wrong Administrator password on the command line: what happened and which password, not the
// window's words (it does not close anything here).
std::string WrongPasswordText(const GlobalOptions& options) {
  std::string source = U("введенный на терминале");
  if (!options.adminPasswordFile.empty()) {
    const std::string shown = cp1251::FromUtf8(options.adminPasswordFile).value_or(options.adminPasswordFile);
    source = FormatText(U("из файла \"%s\""), shown);
  } else if (options.adminPasswordStdin) {
    source = U("из первой строки стандартного ввода");
  }
  return U("Неверный пароль пользователя Administrator (") + source +
         U("): он не совпадает с паролем, сохраненным на этом компьютере; ничего не изменено");
}

// The gate of the window's start-up, step by step with its messages; a refusal changes nothing.
std::unique_ptr<Session> PassGate(const CommandContext& context, bool loadAccounts) {
  const PlatformServices& platform = context.platform;
  auto session = std::make_unique<Session>();
  // The steps capture local variables by reference, so they are usable only while this function
  // runs. PassStartupGate decides when each is called.
  StartupGateSteps steps;
  steps.hasRights = [&platform] { return HasAdminRights(platform.root); };
  steps.rightsMessage = [&platform] { return AdminRightsMessage(platform.root, RightsAsker::CommandLine); };
  steps.load = [&]() -> std::optional<std::string> {
    session->store = platform.OpenStore();
    std::string remembered;
    // Either branch yields the stored Administrator password for the gate to compare. In the
    // second one session->users stays empty, while the settings are loaded in both.
    if (loadAccounts) {
      if (!session->users.LoadFromRegistry(*session->store)) return std::nullopt;
      remembered = RememberedAdministratorPassword(session->users);
    } else if (!TUserListClass::LoadAdministratorPassword(*session->store, remembered)) {
      return std::nullopt;
    }
    session->settings = LoadGeneralSettings(*session->store).value_or(GeneralSettings{});
    return remembered;
  };
  steps.askPassword = [&]() -> std::optional<std::string> {
    return AdministratorPasswordInput(context.options, context.console);
  };
  steps.refuse = [&](const std::string& message) {
    // A wrong Administrator password leaves its entry in the system log.
    if (message == WrongPasswordMessage()) {
      LogRefusedPassword(platform, context.command);
      throw Refusal(WrongPasswordText(context.options));
    }
    throw Refusal(message);
  };
  PassStartupGate(steps);
  return session;
}

}  // namespace

Outcome StoreCommand::Run(CommandContext& context) {
  Prepare(context);
  // Kept as a member and not just passed on, because Write reaches the store through it.
  session_ = PassGate(context, LoadsAccounts());
  return Execute(context, *session_);
}

void StoreCommand::Prepare(const CommandContext&) {}

// With this default session.users is empty in Execute; a command that reads accounts from it has
// to override this.
bool StoreCommand::LoadsAccounts() const { return false; }

bool StoreCommand::Write(CommandContext& context, const std::function<ConfigChange()>& prepare, bool dryRun) {
  Registry& store = *session_->store;
  // Still empty when handed to WriteWithLogEntry; CountingChange is given it to fill in while the
  // change is prepared inside the callback.
  ChangeCount count;
  WriteOutcome outcome;
  WriteWithLogEntry(context.platform, context.command, dryRun, count, [&] {
    outcome = WriteConfiguration(store, CountingChange(context.platform, store, prepare, dryRun, count),
                                 Request(context, dryRun));
    return outcome.Changed();
  });
  // Reached only if the write did not throw; after an exception the context keeps its earlier
  // value.
  context.serverNotTold = outcome.serverNotTold;
  return outcome.Changed();
}

AccountEditOutcome StoreCommand::Write(CommandContext& context, const AccountEdit& edit) {
  // The edit itself tells the count, so it is known before the write, unlike in the overload
  // above.
  const ChangeCount count = CountOf(edit);
  AccountEditOutcome outcome;
  WriteWithLogEntry(context.platform, context.command, false, count, [&] {
    outcome = WriteAccountEdit(*session_->store, edit, Request(context, false));
    return outcome.write.Changed();
  });
  context.serverNotTold = outcome.write.serverNotTold;
  return outcome;
}

WriteRequest StoreCommand::Request(const CommandContext& context, bool dryRun) {
  ChangeSource source = ChangeSourceOf(context.command);
  if (!context.options.comment.empty()) {
    const auto comment = cp1251::FromUtf8(context.options.comment);
    if (!comment) throw AppError(Ansi("--comment: текст содержит знаки вне кодовой страницы 1251; ничего не записано"));
    // Measured after the conversion, where a character takes one byte: "привет" counts as 6,
    // though it has 12 bytes in UTF-8. Both Write overloads build the request as an argument of
    // the writing call, so a refusal here comes before that call starts.
    if (comment->size() > MaxRevisionCommentBytes) {
      throw AppError(Ansi("--comment: комментарий длиннее ") + std::to_string(MaxRevisionCommentBytes) +
                     Ansi(" знаков; ничего не записано"));
    }
    source.comment = *comment;
  }
  return {.source = std::move(source),
          .expected = std::nullopt,
          .dryRun = dryRun,
          .root = &context.platform.root,
          .signalAlways = false};
}

void StoreCommand::PrintChange(const CommandContext& context, bool changed, bool dryRun, std::string_view doneUtf8) {
  if (context.options.quiet) return;
  std::ostream& out = context.console.out;
  // Tested before dryRun, so a dry run that finds nothing to do says "Изменений нет" and not that
  // changes would follow.
  if (!changed) {
    out << "Изменений нет\n";
  } else if (dryRun) {
    out << "Будут внесены изменения (пробный запуск: ничего не записано)\n";
  } else {
    out << doneUtf8 << "\n";
  }
}

void StoreCommand::PrintAltered(const CommandContext& context, const GeneralSettings& beforeSettings,
                                const TUserListClass& beforeUsers, const GeneralSettings& afterSettings,
                                const TUserListClass& afterUsers) {
  if (context.options.quiet) return;
  const ConfigDiff diff = CompareConfigurations(beforeSettings, beforeUsers, afterSettings, afterUsers);
  PrintDiffLines(context.console.out, {beforeSettings, beforeUsers, afterSettings, afterUsers}, diff);
}

void StoreCommand::PrintAltered(const CommandContext& context, const AccountEditOutcome& outcome) {
  if (!outcome.write.Changed()) return;
  TUserListClass before, after;
  // A side that is absent leaves its list empty: for an added account `before` has no accounts and
  // `after` has one, so the comparison shows an addition; for a removed one it is the reverse.
  if (outcome.before) before.AddUser(TUserItem(*outcome.before));
  if (outcome.after) after.AddUser(TUserItem(*outcome.after));
  const GeneralSettings settings;
  // The same default settings stand on both sides, so no setting can appear as changed.
  PrintAltered(context, settings, before, settings, after);
}

void ShowingCommand::AddOptions(CLI::App& command) {
  // Called first so that the command's own arguments are registered ahead of --json.
  AddArguments(command);
  command.add_flag("--json", json_, "Вывести в формате JSON");
}

// Final in this class, so Show can rely on session.users being loaded.
bool ShowingCommand::LoadsAccounts() const { return true; }

Outcome ShowingCommand::Execute(CommandContext& context, Session& session) {
  Show(session, context.console.out, json_);
  return Outcome::Done;
}

void DryRunOptions::AddTo(CLI::App& command, const char* dryRunHelp, const char* jsonHelp) {
  // The parser writes into these members later, so the object must stay in place until the command
  // line has been parsed.
  command.add_flag("--dry-run", dryRun, dryRunHelp);
  command.add_flag("--json", json, jsonHelp);
}

Outcome DryRunOptions::OutcomeOf(bool changed) const {
  // WouldChange needs both conditions: a dry run without changes ends as Done, and so does a real
  // write, whether or not it changed anything.
  return dryRun && changed ? Outcome::WouldChange : Outcome::Done;
}
