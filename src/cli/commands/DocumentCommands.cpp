#include "DocumentCommands.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>

#include "cli/ConsoleText.h"
#include "cli/DocumentFile.h"
#include "cli/commands/HistoryCommands.h"
#include "cli/commands/StoreCommand.h"
#include "common/Cp1251.h"
#include "document/ConfigDocument.h"
#include "document/ConfigDocumentReader.h"
#include "document/DocumentDiff.h"
#include "model/ConfigSnapshot.h"
#include "model/ConfigWrite.h"
#include "platform/PrivateFile.h"

namespace {

class ExportCommand final : public StoreCommand {
 public:
  ExportCommand()
      : StoreCommand("export",
                     "Выгрузить всю конфигурацию в JSON (пароли — в зашифрованном виде) в ФАЙЛ, доступный только "
                     "владельцу, или в стандартный вывод") {}

 private:
  void AddOptions(CLI::App& command) override {
    command.add_option("file", file_, "ФАЙЛ (без него или \"-\" — стандартный вывод)");
    command.add_flag("--without-passwords", withoutPasswords_,
                     "Без паролей (без полей password_text): документ для хранения в системе контроля "
                     "версий; при загрузке такого документа учетные записи сохраняют свои пароли");
  }
  bool LoadsAccounts() const override { return true; }
  Outcome Execute(CommandContext& context, Session& session) override {
    const std::string document = ExportDocument(session.settings, session.users, !withoutPasswords_);
    if (file_.empty() || file_ == "-") {
      context.console.out << document;
    } else {
      WriteOutputFile(FilePath(file_), document);
    }
    return Outcome::Done;
  }

  std::string file_;
  bool withoutPasswords_ = false;
};

// What import and diff share: the document their argument names, read against the store.
class DocumentCommand : public StoreCommand {
 protected:
  using StoreCommand::StoreCommand;

  // Adds the argument that names the document.
  void AddFileArgument(CLI::App& command, const char* help) { command.add_option("file", file_, help)->required(); }
  // Refuses a document on the standard input that also carries the Administrator password.
  void RefuseSharedInput(const CommandContext& context) const {
    if (file_ == "-" && context.options.adminPasswordStdin) {
      throw UsageError(Ansi("Стандартный ввод не может нести и пароль, и документ: укажите --admin-password-file"));
    }
  }
  // The document, checked whole against the accounts as the gate loaded them; `keepPasswords`
  // completes it from them (KeepStoredPasswords), for a command that compares without writing.
  ImportedConfiguration ReadDocument(const CommandContext& context, const Session& session, bool keepPasswords) const {
    ImportedConfiguration document = ReadImportDocument(ReadDocumentText(file_, context.console.in), &session.users);
    if (document.problems.empty() && keepPasswords) KeepStoredPasswords(document, session.users);
    RefuseProblems(context, document);
    return document;
  }
  // Lists every problem of the document and refuses it, when it has any.
  static void RefuseProblems(const CommandContext& context, const ImportedConfiguration& document) {
    if (document.problems.empty()) return;
    for (const DocumentProblem& problem : document.problems) {
      context.console.err << "varnelctl: " << problem.path << ": " << ConsoleText(problem.message) << "\n";
    }
    throw Refusal(Ansi("Документ не принят (ошибок: ") + std::to_string(document.problems.size()) +
                  Ansi("); ничего не записано"));
  }

  std::string file_;
};

class ImportCommand final : public DocumentCommand {
 public:
  ImportCommand()
      : DocumentCommand(
            "import",
            "Заменить параметры и все учетные записи конфигурацией из JSON-файла (как его выгружает export). "
            "Документ проверяется целиком; при любой ошибке ничего не записывается. Без изменений не пишется "
            "ничего, даже файл сигнала серверу") {}

 private:
  void AddOptions(CLI::App& command) override {
    AddFileArgument(command, "ФАЙЛ (\"-\" — стандартный ввод)");
    options_.AddTo(command, "Только проверить и сообщить, изменилось бы что-нибудь: код завершения 0 — нет, 3 — да",
                   "Сообщить результат в формате JSON: {\"changed\": ..., \"dry_run\": ...}");
  }
  void Prepare(const CommandContext& context) override { RefuseSharedInput(context); }
  // The accounts as stored: the document is read against them.
  bool LoadsAccounts() const override { return true; }
  Outcome Execute(CommandContext& context, Session& session) override {
    ImportedConfiguration document = ReadDocument(context, session, false);
    // The stored configuration is read in the transaction that writes the document: the passwords
    // the document leaves out are kept, and what equals the configuration in effect is not written,
    // also where the store leaves it implicit.
    Registry& store = *session.store;
    TUserListClass stored;
    std::vector<TUserItem> storedList;
    const bool changed = Write(
        context,
        [&] {
          stored.LoadFromRegistry(store);
          storedList = SnapshotOf(stored, GeneralSettings{}).users;
          KeepStoredPasswords(document, stored);
          RefuseProblems(context, document);
          ConfigChange change;
          change.fromElsewhere = true;
          change.storedUsers = &storedList;
          if (!SameAccounts(*document.users, stored)) change.users = document.users.get();
          if (document.settings != LoadGeneralSettings(store).value_or(GeneralSettings{}))
            change.settings = &document.settings;
          return change;
        },
        options_.dryRun);
    if (options_.json) {
      Json result = Json::object();
      result["changed"] = changed;
      result["dry_run"] = options_.dryRun;
      context.console.out << result.dump() << "\n";
    } else {
      PrintChange(context, changed, options_.dryRun, "Конфигурация загружена");
    }
    return options_.OutcomeOf(changed);
  }

  DryRunOptions options_;
};

class DiffCommand final : public DocumentCommand {
 public:
  DiffCommand()
      : DocumentCommand("diff",
                        "Показать, что изменила бы загрузка (import) JSON-документа: параметры и учетные записи "
                        "(пароли — только \"изменен\" или \"без изменений\"). Ничего не записывается") {}

 private:
  void AddOptions(CLI::App& command) override {
    AddFileArgument(command, "ФАЙЛ (\"-\" — стандартный ввод; файл с именем из одних цифр указывается как ./12)");
    command.add_option("revision2", revision2_,
                       "РЕВИЗИЯ2: с ФАЙЛОМ-ревизией (номер из varnelctl history) сравнить эту ревизию, а не текущую "
                       "конфигурацию");
    command.add_flag("--json", json_, "Вывести в формате JSON");
    command.footer(
        "Вместо ФАЙЛА можно указать номер ревизии из истории (varnelctl history): varnelctl diff 12 "
        "покажет, что изменилось с ревизии 12, varnelctl diff 12 15 — между ревизиями. "
        "Код завершения 3: загрузка внесла бы изменения (ревизии различаются), 0: изменений нет.");
  }
  void Prepare(const CommandContext& context) override {
    if (IsRevisionArgument(file_)) {
      if (!revision2_.empty()) to_ = RevisionArgument(revision2_);
      from_ = RevisionArgument(file_);
      return;
    }
    if (!revision2_.empty()) throw UsageError(Ansi("Вторая ревизия сравнивается только с ревизией, а не с файлом"));
    RefuseSharedInput(context);
  }
  // A document is read against the stored accounts; revisions come from the history.
  bool LoadsAccounts() const override { return !from_.has_value(); }
  Outcome Execute(CommandContext& context, Session& session) override {
    std::ostream& out = context.console.out;
    if (from_) return PrintRevisionDiff(out, *session.store, *from_, to_, json_) ? Outcome::WouldChange : Outcome::Done;
    const ImportedConfiguration document = ReadDocument(context, session, true);
    // As import decides: what equals the configuration in effect would not be written.
    ConfigChange change;
    if (!SameAccounts(*document.users, session.users)) change.users = document.users.get();
    if (document.settings != session.settings) change.settings = &document.settings;
    const bool changed = WouldChange(*session.store, change);
    const ConfigurationPair pair{session.settings, session.users, document.settings, *document.users};
    const ConfigDiff diff = CompareConfigurations(session.settings, session.users, document.settings, *document.users);
    if (json_) {
      out << DiffJson(pair, diff, changed).dump() << "\n";
    } else {
      PrintDiff(out, pair, diff, changed);
    }
    return changed ? Outcome::WouldChange : Outcome::Done;
  }

  std::string revision2_;
  bool json_ = false;
  // With a revision in place of the file: the revisions compared (the store's when `to_` is not given).
  std::optional<StoreRevision> from_;
  std::optional<StoreRevision> to_;
};

}  // namespace

std::unique_ptr<Command> MakeExportCommand() { return std::make_unique<ExportCommand>(); }
std::unique_ptr<Command> MakeImportCommand() { return std::make_unique<ImportCommand>(); }
std::unique_ptr<Command> MakeDiffCommand() { return std::make_unique<DiffCommand>(); }
