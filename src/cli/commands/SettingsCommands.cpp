/*
 * Shows the whole configuration and writes single settings given as NAME=VALUE. ShowCommand prints
 * the session that the gate has loaded, as text or as one JSON line. SetCommand works in two
 * stages: Prepare parses the assignments before the gate, so a misspelt name is refused before a
 * password is asked for, and Execute applies them to settings read afresh inside the write. Values
 * are checked in that second stage, through ApplySetting.
 */
#include "SettingsCommands.h"

#include <CLI/CLI.hpp>
#include <ostream>
#include <sstream>

#include "cli/ReadCommands.h"
#include "cli/commands/StoreCommand.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "document/ConfigDocument.h"
#include "model/ConfigWrite.h"
#include "model/ReportAccess.h"
#include "model/SettingRules.h"
#include "model/UserEditor.h"

namespace {

// `name` has to be the spelling returned by SettingName, since it is compared exactly to choose
// the message for ComputerName. Text that code page 1251 cannot hold is refused here, before
// SetSettingFromText sees it.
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
    // The first '=' splits the text, so "ComputerName=a=b" gives the value "a=b" and
    // "ComputerName=" an empty value. Without '=' the whole text becomes the name, which may well
    // be a known one; that is why eq is tested as well below.
    const std::size_t eq = assignment.find('=');
    const std::string name = assignment.substr(0, eq);
    const std::string_view known = SettingName(name);
    if (eq == std::string::npos || known.empty()) {
      std::string list;
      for (const std::string_view candidate : SettingNames) list += (list.empty() ? "" : ", ") + std::string(candidate);
      throw UsageError(FormatText(Ansi("Ожидается ИМЯ=ЗНАЧЕНИЕ с именем параметра из списка: %s; получено \""), list) +
                       cp1251::FromUtf8(assignment).value_or("?") + "\"");
    }
    // A name given twice stays in the list twice, and SetCommand applies both in the order given.
    parsed.emplace_back(std::string(known), assignment.substr(eq + 1));
  }
  return parsed;
}

class ShowCommand final : public ShowingCommand {
 public:
  ShowCommand() : ShowingCommand("show", "Показать параметры и учетные записи (пароли не показываются)") {}

 private:
  void Show(const Session& session, std::ostream& out, bool json) const override {
    if (json) {
      // For programs: one compact line, straight into the stream (people read `show`, or pass
      // this through a formatter).
      WriteShowDocument(session.settings, session.users, out);
      out << "\n";
      return;
    }
    PrintSettings(session.settings, out);
    out << "Пользователи (" << session.users.Count() << "):\n";
    // Built once for all accounts, not again for each PrintUser call.
    const std::vector<std::string> catalogue = CatalogueReportIdentifiers();
    // The accounts' text gathered in memory and handed on in pieces of some 64 KB: the standard
    // output takes each small write through the C library's stream, locked, one at a time.
    std::ostringstream text;
    for (const auto& user : session.users.Items) {
      PrintUser(*user, text, catalogue);
      // Tested after a whole account, so a piece may exceed 65536 bytes by part of one account.
      // Emptying the buffer also takes tellp back to 0; without that, text already printed would
      // be written again.
      if (text.tellp() >= 65536) {
        out << text.view();
        text.str({});
      }
    }
    // The rest that never reached the limit; with few accounts this is all of their text.
    out << text.view();
  }
};

class SetCommand final : public StoreCommand {
 public:
  SetCommand()
      : StoreCommand(
            "set",
            "Записать параметры ИМЯ=ЗНАЧЕНИЕ: RegRequest, SvodnRep, UseDCOM, ClientTab (1 или 0; UseDCOM также "
            "dcom или tcp), ComputerName (текст), PeriodAllSmena (0 или 1), ServerTCPPort, ClientTCPPort (целое "
            "число, как в окне программы)") {}

 private:
  void AddOptions(CLI::App& command) override {
    command.add_option("assignments", assignments_, "Параметр и его новое значение; можно несколько")->required();
  }
  void Prepare(const CommandContext&) override { parsed_ = ParseAssignments(assignments_); }
  Outcome Execute(CommandContext& context, Session& session) override {
    Registry& store = *session.store;
    // Declared outside the callback because ConfigChange keeps a pointer to `settings`, which must
    // still be valid after the callback returns, and because both are compared afterwards.
    GeneralSettings before, settings;
    const bool changed = Write(context, [&] {
      // Read again here and not taken from the session, so a setting changed by someone else since
      // the gate is kept. With 6110 stored, ServerTCPPort=6111 leaves 6110 in `before` and 6111 in
      // `settings`, and the other settings stay as stored.
      before = LoadGeneralSettings(store).value_or(GeneralSettings{});
      settings = before;
      // An exception for one value leaves the callback before a ConfigChange is returned, so the
      // assignments are taken together or not at all.
      for (const auto& [name, value] : parsed_) ApplySetting(settings, name, value);
      ConfigChange change;
      change.settings = &settings;
      return change;
    });
    // Two empty account lists compare as equal, so the output lists settings alone.
    if (changed) PrintAltered(context, before, TUserListClass(), settings, TUserListClass());
    PrintChange(context, changed, false, "Настройки сохранены");
    return Outcome::Done;
  }

  std::vector<std::string> assignments_;
  // The assignments with each setting's name as the store writes it.
  std::vector<std::pair<std::string, std::string>> parsed_;
};

}  // namespace

std::unique_ptr<Command> MakeShowCommand() { return std::make_unique<ShowCommand>(); }
std::unique_ptr<Command> MakeSetCommand() { return std::make_unique<SetCommand>(); }
