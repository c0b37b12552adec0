/*
 * Lists the stored revisions of the configuration, shows what one of them did, returns the
 * configuration to one, or undoes one alone. Revision numbers are parsed in Prepare, before the
 * password is asked for, and the work is done in Execute on the session's store. The two commands
 * that write compute their change once for the preview and again inside the callback given to
 * Write, so what is written rests on the configuration read by that write. The callback leaves its
 * results in objects declared outside it, and the output after Write reads them there. Texts of
 * the store are in code page 1251 and become UTF-8 on output, while the messages of raised errors
 * are built in 1251.
 */
#include "HistoryCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <ostream>
#include <sstream>

#include "cli/CommandLineText.h"
#include "cli/ConsoleText.h"
#include "cli/commands/StoreCommand.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/VisibleText.h"
#include "document/ConfigDocument.h"
#include "document/DocumentDiff.h"
#include "model/ConfigDiff.h"
#include "model/ConfigHistory.h"
#include "model/ConfigRestore.h"
#include "model/ConfigWords.h"
#include "model/ConfigWrite.h"
#include "platform/Registry.h"

namespace {

// "учетная запись" in the form its number asks for.
std::string AccountsNoun(std::uint32_t count) {
  // Russian picks the form by the last digit, except for 11 to 14, so the last two digits are
  // tested first: 21 gives "учетная запись" and 22 "учетные записи", but 112 has tens = 12 and
  // gives "учетных записей" although it ends in 2.
  const std::uint32_t tens = count % 100;
  const std::uint32_t ones = count % 10;
  if (tens >= 11 && tens <= 14) return "учетных записей";
  if (ones == 1) return "учетная запись";
  if (ones >= 2 && ones <= 4) return "учетные записи";
  return "учетных записей";
}

// The two sides of a comparison as plain snapshots, filled inside the read transaction and used
// after it has ended.
struct Compared {
  ConfigSnapshot before;
  ConfigSnapshot after;
};

// The one-line summary of a revision (UTF-8): "+2 учетные записи, −1; ServerTCPPort 6110 → 6111".
std::string SummaryText(const RevisionSummary& summary) {
  // The initial revision records a found state and no change, so its counts, settings and note are
  // not looked at.
  if (summary.initial) return "состояние до первой записи истории";
  // The pieces about accounts, in a fixed order: added, removed, changed. The code below relies on
  // the added piece, when there is one, standing before the removed one.
  std::vector<std::string> accounts;
  if (summary.added != 0) accounts.push_back("+" + std::to_string(summary.added));
  if (summary.removed != 0) accounts.push_back("−" + std::to_string(summary.removed));
  if (!accounts.empty()) {
    // Only the first piece carries the noun, in the form its own number asks for: 2 added and 1
    // removed give "+2 учетные записи, −1", while 1 removed alone gives "−1 учетная запись".
    accounts.front() +=
        " " + AccountsNoun(accounts.size() == 1 && summary.added == 0 ? summary.removed : summary.added);
  }
  // The account named, when one alone was added or removed.
  std::size_t part = 0;
  // Walks the counts in the order their pieces were pushed. A zero count pushed no piece, so it
  // must not move `part`, or the name would land on the wrong piece or past the end of the list.
  for (const std::string* name : {&summary.addedName, &summary.removedName}) {
    const std::uint32_t count = name == &summary.addedName ? summary.added : summary.removed;
    if (count == 0) continue;
    if (!name->empty()) accounts[part] += " (" + VisibleText(cp1251::ToUtf8(*name)) + ")";
    ++part;
  }
  // A single changed account is named in place of the count. The noun is written out only when no
  // earlier piece has already brought it in.
  if (summary.changed == 1 && !summary.changedName.empty()) {
    accounts.push_back((accounts.empty() ? "изменена учетная запись " : "изменена ") +
                       cp1251::ToUtf8(summary.changedName));
  } else if (summary.changed != 0) {
    accounts.push_back("изменено " + std::to_string(summary.changed) +
                       (accounts.empty() ? " " + AccountsNoun(summary.changed) : std::string()));
  }
  std::string text;
  for (const std::string& piece : accounts) text += (text.empty() ? "" : ", ") + piece;
  std::string settings;
  for (const SettingChange& change : summary.settings) {
    settings += (settings.empty() ? "" : ", ") + change.name + " " + cp1251::ToUtf8(change.before) + " → " +
                cp1251::ToUtf8(change.after);
  }
  // Accounts come first and settings after a semicolon; with no account pieces the settings stand
  // alone, without the separator.
  if (!settings.empty()) text += (text.empty() ? "" : "; ") + settings;
  if (text.empty()) text = "значения не изменились";
  // The note goes in front last, so a revision with a note but no differences still reads as the
  // note followed by "значения не изменились".
  if (!summary.note.empty()) text = cp1251::ToUtf8(summary.note) + ": " + text;
  return text;
}

// A local time given on the line ("2026-12-16", "2026-12-16 18:03", "2026-12-16T18:03:11") as the
// history writes times, in UTC ("2026-12-16T15:03:11Z"); nothing for another text.
std::optional<std::string> UtcOfLocalTime(const std::string& text) {
  std::tm fields{};
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char separator = 0, end = 0;
  // The count of fields read tells the forms apart: "2026-12-16" gives 3, "2026-12-16 18:03" gives
  // 6 and "2026-12-16T18:03:11" gives 7. The final %c is there to catch text after the seconds,
  // which makes the count 8 and is refused. A date with an hour alone gives 5 and is refused too.
  const int read = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &year, &month, &day, &separator, &hour,
                               &minute, &second, &end);
  const bool dateOnly = read == 3;
  const bool withTime = (read == 6 || read == 7) && (separator == ' ' || separator == 'T');
  if (!dateOnly && !withTime) return std::nullopt;
  // Second 60 is let through, as struct tm allows it for a leap second.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // struct tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11.
  // For a date alone the time fields are still 0, which means local midnight at the start of that
  // day.
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // A negative value makes mktime work out itself whether daylight saving time applies on that
  // date; 0 would take the text as standard time all year round.
  fields.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&fields);
  if (stamp == static_cast<std::time_t>(-1)) return std::nullopt;
  const std::tm* utc = std::gmtime(&stamp);
  if (utc == nullptr) return std::nullopt;
  char out[32];
  // The format has to stay the same as that of the history's own times, because `--since` compares
  // the two as strings.
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", utc);
  return std::string(out);
}

// `history`; the damaged revisions left out are named apart.
void PrintHistory(std::ostream& out, const std::vector<RevisionInfo>& revisions, bool json, bool damaged,
                  Registry& store) {
  // JSON is handled before the test for an empty history, so a program gets an empty array there
  // and not a sentence.
  if (json) {
    Json list = Json::array();
    for (const RevisionInfo& revision : revisions) {
      Json item = Json::object();
      item["revision"] = revision.number;
      // Both times are given: the local one as people read it, and the stored UTC one, which does
      // not depend on the machine's time zone.
      item["time"] = LocalTimeText(revision.time, true);
      item["time_utc"] = revision.time;
      item["account"] = cp1251::ToUtf8(revision.account);
      item["front_end"] = cp1251::ToUtf8(revision.frontEnd);
      // Only where one was given: a listing without comments reads as it always did.
      if (!revision.comment.empty()) item["comment"] = cp1251::ToUtf8(revision.comment);
      item["summary"] = SummaryText(revision.summary);
      item["initial"] = revision.summary.initial;
      list.push_back(std::move(item));
    }
    out << list.dump() << "\n";
    return;
  }
  // When damaged revisions were left out, the history is not empty even if no revision can be
  // listed. The table then has only its heading, and the caller names the damaged ones on standard
  // error.
  if (revisions.empty() && !damaged) {
    out << "История изменений пуста: ее ведет каждое изменение конфигурации, начиная со следующего\n";
    return;
  }
  // Built from the store and not from `revisions`, so the filters of the command line do not
  // narrow what these lines are made from.
  const std::map<StoreRevision, std::string> lines = RevisionLinesUtf8(store);
  // The account column as wide as its widest entry, counted in characters.
  const std::string accountHeader = "Учетная запись ОС";
  const auto accountText = [](const RevisionInfo& revision) {
    return revision.account.empty() ? std::string("—") : VisibleText(cp1251::ToUtf8(revision.account));
  };
  // Starts from the heading and takes in each listed account, so no text given to `padded` is
  // wider than the column.
  std::size_t accountWidth = DisplayWidth(accountHeader);
  for (const RevisionInfo& revision : revisions)
    accountWidth = std::max(accountWidth, DisplayWidth(accountText(revision)));
  // Pads by displayed width, since a Cyrillic letter takes two bytes in UTF-8 and a count of bytes
  // would shift the columns. The text must not be wider than `accountWidth`: the subtraction is
  // unsigned and would wrap to a huge count.
  const auto padded = [accountWidth](std::string text) {
    text.append(accountWidth - DisplayWidth(text), ' ');
    return text;
  };
  out << "Ревизия  Время (местное)      " << padded(accountHeader) << "  Источник: изменения\n";
  for (const RevisionInfo& revision : revisions) {
    std::string number = std::to_string(revision.number);
    // Pads the number to the seven letters of the heading "Ревизия"; taking the larger size keeps
    // a longer number from being cut.
    number.resize(std::max<std::size_t>(number.size(), 7), ' ');
    const std::string frontEnd =
        revision.frontEnd.empty() ? "" : VisibleText(cp1251::ToUtf8(FrontEndWords(revision.frontEnd))) + ": ";
    out << number << "  " << LocalTimeText(revision.time, false) << "  " << padded(accountText(revision)) << "  "
        << frontEnd << VisibleText(RevisionLineUtf8(revision, lines)) << "\n";
  }
}

// Whether the person at the terminal agrees to `question`, asked after `preview`: yes without
// asking when there is no terminal (a script) or `--yes` was given.
bool Confirmed(const CommandContext& context, bool yes, const std::string& preview, const std::string& question) {
  // Both tests for a missing terminal are needed: the console may have no `ask` function at all,
  // or have one that returns nothing.
  if (yes || !context.console.ask) return true;
  const auto answer = context.console.ask(preview + question + " [д/Н]: ");
  if (!answer) return true;
  // Only trailing spaces and carriage returns are dropped. An empty line matches none of the
  // accepted words and so counts as no, as the capital Н in the prompt announces.
  std::string word = *answer;
  while (!word.empty() && (word.back() == ' ' || word.back() == '\r')) word.pop_back();
  return word == "д" || word == "Д" || word == "да" || word == "Да" || word == "y" || word == "Y" || word == "yes";
}

// `rollback REV`: the change that gives the store the configuration of the revision, prepared in
// the write transaction (see WriteConfiguration), and what it changes. The Administrator keeps its
// current password.
class RollbackChange {
 public:
  // Only remembers what to work on. Lines, Differs and Print describe the result of Prepare and
  // mean nothing before it has run.
  RollbackChange(Registry& store, StoreRevision revision) : store_(store), revision_(revision) {}

  // The change returned points into this object (`users_`, `settings_` and the stored list), so
  // the object must stay alive and in place until the write is over.
  ConfigChange Prepare() {
    StoredConfiguration& current = current_;
    // One call yields both sides: the configuration of the revision as its result, and the one now
    // in effect through `current`.
    const ConfigSnapshot target = ConfigurationAt(store_, revision_, &current);
    // The write appends one revision after the current one. The number is right only if Prepare
    // ran inside the write transaction, where no other writer can come between.
    next_ = current.revision + 1;
    currentSettings_ = current.snapshot.settings;
    FillList(currentUsers_, current.snapshot.users);
    settings_ = target.settings;
    // The page on view is the window's, not part of what a revision restores.
    settings_.ClientTab = currentSettings_.ClientTab;
    FillList(users_, target.users);
    // Stays empty when the current accounts hold no Administrator.
    std::string administratorPassword;
    for (const auto& user : currentUsers_.Items) {
      if (IsAdministrator(user->UserName)) administratorPassword = user->Password;
    }
    // Must come before the comparison, so that a password the rollback does not restore is not
    // reported as a difference. The same holds for the page on view above.
    KeepAdministratorPassword(users_, administratorPassword);
    diff_ = CompareConfigurations(currentSettings_, currentUsers_, settings_, users_);
    ConfigChange change;
    change.users = &users_;
    change.settings = &settings_;
    change.fromElsewhere = true;
    // Read in this write: only the accounts that differ from it are written.
    change.storedUsers = &current_.snapshot.users;
    // Put before the reason when the checks refuse the old configuration, so the message says
    // which revision could not be restored.
    change.refusalPrefix = FormatText(Ansi("Ревизия %s не может быть восстановлена: "), std::to_string(revision_));
    change.note = RollbackNote(revision_);
    return change;
  }

  // What the rollback changes, for people, without the last line.
  std::string Lines() const {
    std::ostringstream out;
    PrintDiffLines(out, {currentSettings_, currentUsers_, settings_, users_}, diff_);
    return out.str();
  }
  // Says whether there is anything to ask about; whether something was in fact written is the
  // result of Write.
  bool Differs() const { return !diff_.Empty(); }

  // What the rollback changed (or would change, for a dry run): for people, or as JSON.
  void Print(std::ostream& out, bool changed, bool dryRun, bool json, bool quiet) const {
    const ConfigurationPair pair{currentSettings_, currentUsers_, settings_, users_};
    if (json) {
      Json result = Json::object();
      result["changed"] = changed;
      result["dry_run"] = dryRun;
      result["to"] = revision_;
      // A dry run and an unchanged configuration leave no revision, so `next_` is a number that
      // exists only in the remaining case.
      if (changed && !dryRun) result["revision"] = next_;
      result["diff"] = DiffJson(pair, diff_, changed);
      out << result.dump() << "\n";
      return;
    }
    // The quiet option silences only the text for people; the JSON above is printed regardless, as
    // it was asked for explicitly.
    if (quiet) return;
    PrintDiffLines(out, pair, diff_);
    if (!changed) {
      out << "Изменений нет: конфигурация совпадает с ревизией " << revision_ << "\n";
    } else if (dryRun) {
      out << "Откат к ревизии " << revision_ << " внесет изменения (пробный запуск: ничего не записано)\n";
    } else {
      out << "Выполнен откат к ревизии " << revision_ << ": записана ревизия " << next_ << "\n";
    }
  }

 private:
  // A reference: the store must outlive this object.
  Registry& store_;
  StoreRevision revision_;
  StoreRevision next_ = 0;       // the revision the rollback leaves
  StoredConfiguration current_;  // the configuration the rollback replaces
  GeneralSettings currentSettings_, settings_;
  TUserListClass currentUsers_, users_;
  ConfigDiff diff_;
};

}  // namespace

// Turns the argument into a number or ends the command as a wrong command line. The message is in
// code page 1251, so an argument that cannot be converted to it is shown as "?".
StoreRevision RevisionArgument(std::string_view argument) {
  if (const auto revision = ParseRevisionNumber(argument)) return *revision;
  throw UsageError(FormatText(Ansi("Ожидается номер ревизии из истории (varnelctl history); получено \"%s\""),
                              cp1251::FromUtf8(argument).value_or("?")));
}

// Compares revision `from` with `to`, or with the configuration in effect when `to` is not given,
// prints the result and returns whether they differ. The diff command makes its outcome from that
// value.
bool PrintRevisionDiff(std::ostream& out, Registry& store, StoreRevision from, std::optional<StoreRevision> to,
                       bool json) {
  Compared compared;
  StoreRevision toNumber = 0;
  {
    // Both sides are read under one transaction, so a write by another program cannot fall between
    // them and mix two states. Printing waits until after the commit and so does not hold the
    // store.
    RegistryTransaction snapshot(store, Registry::Access::Read);
    StoredConfiguration current;
    // Also fills `current`, which the branch without `to` uses as the other side, without a second
    // read.
    compared.before = ConfigurationAt(store, from, &current);
    if (to) {
      compared.after = ConfigurationAt(store, *to);
      toNumber = *to;
    } else {
      compared.after = std::move(current.snapshot);
      toNumber = current.revision;
    }
    snapshot.Commit();
  }
  // CompareConfigurations and the printing work on account lists and not on snapshots. `pair` is
  // built from these same objects, so they are kept until the output is done.
  TUserListClass beforeUsers, afterUsers;
  FillList(beforeUsers, compared.before.users);
  FillList(afterUsers, compared.after.users);
  const ConfigDiff diff =
      CompareConfigurations(compared.before.settings, beforeUsers, compared.after.settings, afterUsers);
  const ConfigurationPair pair{compared.before.settings, beforeUsers, compared.after.settings, afterUsers};
  const bool differs = !diff.Empty();
  if (json) {
    Json result = DiffJson(pair, diff, differs);
    result["from"] = from;
    result["to"] = toNumber;
    // Tells a program whether the second side was the configuration in effect or a revision named
    // on the line, since `to` holds a number in both cases.
    result["to_current"] = !to.has_value();
    out << result.dump() << "\n";
  } else {
    out << "Ревизия " << from << " → " << (to ? "ревизия " : "текущая конфигурация (ревизия ") << toNumber
        << (to ? "" : ")") << "\n";
    PrintDiffLines(out, pair, diff);
    out << (differs ? "Есть различия\n" : "Различий нет\n");
  }
  return differs;
}

namespace {

// `history show N`: what revision N did, field by field (for programs: the diff of N-1 and N).
void ShowRevision(std::ostream& out, Registry& store, StoreRevision revision, bool json) {
  // Nothing is returned for the oldest revision kept, which has no predecessor to compare with; an
  // empty list is another case, a revision that changed no values.
  const auto changes = RevisionChanges(store, revision);
  if (!changes) {
    throw AppError(FormatText(Ansi("Ревизия %s самая старая из хранимых: это состояние, найденное до первой записи "
                                   "истории; что было до нее, история не хранит"),
                              std::to_string(revision)));
  }
  // `revision - 1` is used only past the check above, which has turned away the oldest revision.
  // Whether the two differ is not passed on: showing a revision ends as done either way.
  if (json) {
    PrintRevisionDiff(out, store, revision - 1, revision, true);
    return;
  }
  for (const RevisionInfo& info : ListRevisions(store)) {
    if (info.number != revision) continue;
    // The whole line is put together in code page 1251, the account and the front end being stored
    // so, and converted once at the end; mixing in UTF-8 pieces here would garble them.
    out << VisibleText(cp1251::ToUtf8(
               Ansi("Ревизия ") + std::to_string(info.number) + ": " + LocalTimeText(info.time, false) + ", " +
               (info.account.empty() ? Ansi("—") : info.account) + ", " + FrontEndWords(info.frontEnd)))
        << "\n";
    if (!info.summary.note.empty()) out << VisibleText(cp1251::ToUtf8(info.summary.note)) << "\n";
    if (!info.comment.empty()) out << "Комментарий: " << VisibleText(cp1251::ToUtf8(Quoted(info.comment))) << "\n";
  }
  for (const ChangeWords& change : *changes) {
    out << "  " << VisibleText(ChangeTitleUtf8(change)) << "\n";
    for (const FieldLine& line : change.lines) out << "    " << VisibleText(FieldLineUtf8(line)) << "\n";
  }
  if (changes->empty()) out << "  значения не изменились\n";
}

// Only reads the store. Its filters narrow the listing one after another, while `show` goes its
// own way and ignores them.
class HistoryCommand final : public StoreCommand {
 public:
  HistoryCommand()
      : StoreCommand("history",
                     "Показать историю изменений конфигурации: ревизия, время, учетная запись ОС, источник "
                     "изменения и что изменилось (пароли не показываются)") {}

 private:
  void AddOptions(CLI::App& command) override {
    command.add_option("what", what_, "show РЕВИЗИЯ: что изменила одна ревизия, поле за полем");
    command.add_option("--limit", limit_, "Показать только K последних ревизий");
    command.add_option("--since", since_,
                       "Показать ревизии начиная с этого местного времени: ГГГГ-ММ-ДД или ГГГГ-ММ-ДД ЧЧ:ММ[:СС]");
    command.add_option("--account", account_, "Показать только ревизии, изменившие эту учетную запись");
    command.add_flag("--json", json_, "Вывести в формате JSON");
  }
  void Prepare(const CommandContext&) override {
    // The positional words are either absent or exactly two, "show" and a revision; "show" alone
    // or a third word is a wrong command line.
    if (!what_.empty() && (what_.size() != 2 || what_[0] != "show")) {
      throw UsageError(Ansi("Ожидается: varnelctl history [show РЕВИЗИЯ]"));
    }
    // A malformed revision is a wrong command line, answered before the password is asked for.
    if (!what_.empty()) shown_ = RevisionArgument(what_[1]);
    if (since_) {
      // Converted once here, so that an unreadable time is refused as a wrong command line and
      // Execute has only texts to compare.
      sinceUtc_ = UtcOfLocalTime(*since_);
      if (!sinceUtc_) {
        throw UsageError(FormatText(Ansi("--since: ожидается ГГГГ-ММ-ДД или ГГГГ-ММ-ДД ЧЧ:ММ[:СС]; получено \"%s\""),
                                    cp1251::FromUtf8(*since_).value_or("?")));
      }
    }
  }
  Outcome Execute(CommandContext& context, Session& session) override {
    if (!what_.empty()) {
      ShowRevision(context.console.out, *session.store, shown_, json_);
      return Outcome::Done;
    }
    HistoryListing listing = ReadHistory(*session.store);
    std::vector<RevisionInfo>& revisions = listing.revisions;
    // The history's times are UTC in one fixed form: they compare as texts.
    if (sinceUtc_) std::erase_if(revisions, [&](const RevisionInfo& r) { return r.time < *sinceUtc_; });
    if (account_) {
      const auto name = cp1251::FromUtf8(*account_);
      // Account names are stored in code page 1251, so a name that does not fit it cannot be
      // looked up and is reported, which is clearer than an empty listing.
      if (!name) throw UsageError(Ansi("--account: имя содержит знаки вне кодовой страницы 1251"));
      // The store gives the numbers of the revisions that touched the account, and the listing
      // keeps those found among them. Revisions already dropped by `--since` do not come back.
      const std::vector<StoreRevision> touched = RevisionsOfAccount(*session.store, *name);
      std::erase_if(revisions, [&](const RevisionInfo& r) {
        return std::find(touched.begin(), touched.end(), r.number) == touched.end();
      });
    }
    // Comes after the other filters, so K counts matching revisions: with 10 left and a limit of
    // 3, the first 7 are erased and the newest 3 stay. The size test keeps the iterator from going
    // before the beginning.
    if (limit_ && revisions.size() > *limit_) revisions.erase(revisions.begin(), revisions.end() - *limit_);
    PrintHistory(context.console.out, revisions, json_, !listing.damaged.empty(), *session.store);
    // These go to standard error, so that standard output stays one valid JSON document with
    // `--json`. They do not change the outcome.
    for (const StoreRevision damaged : listing.damaged) {
      context.console.err << "varnelctl: " << ConsoleText(SkippedRevisionMessage(damaged)) << "\n";
    }
    return Outcome::Done;
  }

  std::vector<std::string> what_;
  StoreRevision shown_ = 0;
  std::optional<std::size_t> limit_;
  std::optional<std::string> since_;
  std::optional<std::string> sinceUtc_;
  std::optional<std::string> account_;
  bool json_ = false;
};

// Restores a whole revision, dropping what was done after it, by writing a new revision on top.
class RollbackCommand final : public StoreCommand {
 public:
  RollbackCommand()
      : StoreCommand("rollback",
                     "Вернуть конфигурацию (параметры и все учетные записи, с паролями) к ревизии из истории. "
                     "Откат записывается как новая ревизия; история не переписывается. Сервер уведомляется") {}

 private:
  void AddOptions(CLI::App& command) override {
    command.add_option("revision", revision_, "Номер ревизии из varnelctl history")->required();
    options_.AddTo(command, "Только показать, что изменил бы откат: код завершения 0 — ничего, 3 — что-то",
                   "Вывести результат в формате JSON");
    command.add_flag("--yes", yes_, "Не спрашивать подтверждения на терминале (для сценариев)");
  }
  // A malformed revision is a wrong command line, answered before the password is asked for.
  void Prepare(const CommandContext&) override { revision_number_ = RevisionArgument(revision_); }
  Outcome Execute(CommandContext& context, Session& session) override {
    const StoreRevision revision = revision_number_;
    // A dry run needs no question, as it writes nothing and prints the differences itself.
    if (!options_.dryRun) {
      // On a terminal, what it would change, and the question.
      RollbackChange preview(*session.store, revision);
      preview.Prepare();
      // With no differences there is nothing to agree to, so no question is asked; the write below
      // then finds nothing to change and the usual message follows. A refusal is raised as an
      // error, so a script sees that the rollback did not take place.
      if (preview.Differs() && !Confirmed(context, yes_, preview.Lines(),
                                          "Откатить конфигурацию к ревизии " + std::to_string(revision) + "?")) {
        throw AppError(FormatText(Ansi("Откат к ревизии %s отменен: ничего не записано"), std::to_string(revision)));
      }
    }
    // A fresh object and not the preview: the configuration may have changed while the question
    // stood on the terminal, and Prepare reads it again inside the write.
    RollbackChange rollback(*session.store, revision);
    const bool changed = Write(
        context, [&] { return rollback.Prepare(); }, options_.dryRun);
    // Relies on Write having run the callback, in a dry run too, because Print describes what
    // Prepare left in the object.
    rollback.Print(context.console.out, changed, options_.dryRun, options_.json, context.options.quiet);
    return options_.OutcomeOf(changed);
  }

  std::string revision_;
  StoreRevision revision_number_ = 0;
  DryRunOptions options_;
  bool yes_ = false;
};

// The lines of what a change does (UTF-8).
std::string ChangeLines(const ConfigSnapshot& before, const ConfigSnapshot& after) {
  // Stays empty when the two snapshots do not differ; the revert command uses that to decide
  // whether a question is needed.
  std::string text;
  for (const ChangeWords& change : DescribeChanges(before, after)) {
    text += "  " + VisibleText(ChangeTitleUtf8(change)) + "\n";
    for (const FieldLine& line : change.lines) text += "    " + VisibleText(FieldLineUtf8(line)) + "\n";
  }
  return text;
}

// Unlike a rollback, takes back only what one revision changed and merges that into the current
// configuration, so later changes to other values stay. A conflict stops it as a whole; no part of
// the undo is written.
class RevertCommand final : public StoreCommand {
 public:
  RevertCommand()
      : StoreCommand("revert",
                     "Отменить изменения одной ревизии, сохранив сделанное после нее: отмена записывается как новая "
                     "ревизия. Если после ревизии те же учетные записи или параметры изменены снова, ничего не "
                     "записывается и конфликты перечисляются. Сервер уведомляется") {}

 private:
  void AddOptions(CLI::App& command) override {
    command.add_option("revision", revision_, "РЕВИЗИЯ (номер из varnelctl history)")->required();
    options_.AddTo(command, "Только показать, что изменила бы отмена: код завершения 0 — ничего, 3 — что-то",
                   "Вывести результат в формате JSON");
    command.add_flag("--yes", yes_, "Не спрашивать подтверждения на терминале (для сценариев)");
  }
  // A malformed revision is a wrong command line, answered before the password is asked for.
  void Prepare(const CommandContext&) override { revision_number_ = RevisionArgument(revision_); }
  Outcome Execute(CommandContext& context, Session& session) override {
    const StoreRevision revision = revision_number_;
    Registry& store = *session.store;
    if (!options_.dryRun) {
      const UndoPlan preview = PlanRevisionUndo(store, revision);
      // Conflicts are reported before the question, so nobody is asked to agree to an undo that
      // cannot be done.
      if (!preview.merge.Conflicts().empty()) throw AppError(UndoConflictsMessage(preview));
      const std::string lines = ChangeLines(preview.current.snapshot, preview.merge.Result());
      if (!lines.empty() && !Confirmed(context, yes_, lines, "Отменить ревизию " + std::to_string(revision) + "?")) {
        throw AppError(FormatText(Ansi("Отмена ревизии %s отменена: ничего не записано"), std::to_string(revision)));
      }
    }
    // Declared outside the callback because a ConfigChange holds pointers to its accounts and
    // settings, and what they point to has to last until the write is over.
    WholeConfiguration whole;
    // Optional because the plan can be made only inside the callback; it is kept here for the
    // output after the write.
    std::optional<UndoPlan> undo;
    StoreRevision next = 0;
    const bool changed = Write(
        context,
        [&] {
          undo.emplace(PlanRevisionUndo(store, revision));
          // Checked again although the preview did so: a dry run has no preview, and another write
          // may have come in since it was made. Raising the error here leaves the callback before
          // it has given a change to write.
          if (!undo->merge.Conflicts().empty()) throw AppError(UndoConflictsMessage(*undo));
          next = undo->current.revision + 1;
          return whole.ChangeTo(undo->merge.Result(), undo->current.snapshot, RevertNote(revision),
                                FormatText(Ansi("Ревизия %s не может быть отменена: "), std::to_string(revision)));
        },
        options_.dryRun);
    std::ostream& out = context.console.out;
    if (options_.json) {
      Json result = Json::object();
      result["changed"] = changed;
      result["dry_run"] = options_.dryRun;
      result["reverted"] = revision;
      // The number is reported only when a revision was really written; in the other cases `next`
      // names one that does not exist.
      if (changed && !options_.dryRun) result["revision"] = next;
      out << result.dump() << "\n";
    } else {
      // `undo` is set by now, as Write has called the callback. The lines come from the plan made
      // in the write and not from the preview, so they match what was stored.
      out << ChangeLines(undo->current.snapshot, undo->merge.Result());
      if (!changed) {
        out << "Изменений нет: того, что изменила ревизия " << revision << ", в конфигурации уже нет\n";
      } else if (options_.dryRun) {
        out << "Отмена ревизии " << revision << " внесет изменения (пробный запуск: ничего не записано)\n";
      } else {
        out << "Ревизия " << revision << " отменена: записана ревизия " << next << "\n";
      }
    }
    return options_.OutcomeOf(changed);
  }

  std::string revision_;
  StoreRevision revision_number_ = 0;
  DryRunOptions options_;
  bool yes_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeRevertCommand() { return std::make_unique<RevertCommand>(); }

std::unique_ptr<Command> MakeHistoryCommand() { return std::make_unique<HistoryCommand>(); }
std::unique_ptr<Command> MakeRollbackCommand() { return std::make_unique<RollbackCommand>(); }
