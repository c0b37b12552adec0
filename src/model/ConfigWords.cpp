/*
 * Puts configurations, their differences and history entries into Russian text for people. Two
 * paths lead to a change told in one line: DescribeChanges compares two full snapshots and
 * ChangesInOneLineUtf8 joins its result, while RevisionSummaryUtf8 works from the counts, names
 * and stored texts of a summary alone. Both word a setting through FieldLineUtf8, and both leave
 * out ClientTab. Literals here are UTF-8: Ansi takes them to code page 1251 for the texts kept in
 * it, and cp1251::ToUtf8 brings those back before they join a UTF-8 line, so the two encodings
 * must not meet in one string.
 */
#include "ConfigWords.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountRules.h"
#include "model/AddressList.h"
#include "model/ReportAccess.h"
#include "model/ReportCatalogue.h"
#include "model/SettingRules.h"
#include "model/UserEditor.h"

namespace {

std::string YesNo(bool value) { return Ansi(value ? "да" : "нет"); }

// The caption of the report of that identifier in the catalogue, or the identifier itself.
std::string ReportCaption(const std::string& identifier) {
  // A std::function with its return type written out, because the lambda calls itself for the
  // children. The pointer it gives leads into the catalogue, so the caption can be read after the
  // search ends.
  std::function<const TReportItem*(const TReportItem&)> find = [&](const TReportItem& item) -> const TReportItem* {
    // An item whose ReportId is 0 is never the match itself, but its children are still searched.
    if (item.ReportId != 0 && item.Identifier() == identifier) return &item;
    for (const auto& child : item.Children) {
      if (const TReportItem* found = find(*child)) return found;
    }
    return nullptr;
  };
  for (const auto& group : ReportCatalogue) {
    if (const TReportItem* found = find(*group)) return found->Caption;
  }
  return identifier;
}

// The first few of a list of texts, joined, with how many more there are.
std::string FirstOf(const std::vector<std::string>& texts, std::size_t shown, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < texts.size() && i < shown; ++i) text += (i == 0 ? "" : separator) + texts[i];
  // Seven texts with `shown` at 5 give the first five joined, then " и еще 2"; five or fewer are
  // listed with no such ending.
  if (texts.size() > shown) text += Ansi(" и еще ") + std::to_string(texts.size() - shown);
  return text;
}

// The order in which AccountLines and AccountFieldLines list the fields. A field missing here gets
// no line in either, even if the switches below handle it.
constexpr AccountField kFields[] = {AccountField::UserName, AccountField::FullName, AccountField::Password,
                                    AccountField::UserType, AccountField::AddrList, AccountField::Reports,
                                    AccountField::Enabled};

// Compares the stored values rather than their wording, so a change is found whatever the words
// for it shorten or hide.
bool Differs(const TUserItem& a, const TUserItem& b, AccountField field) {
  switch (field) {
    case AccountField::UserName: return a.UserName != b.UserName;
    case AccountField::UserType: return a.UserType != b.UserType;
    case AccountField::Password: return a.Password != b.Password;
    case AccountField::AddrList: return a.AddrList != b.AddrList;
    case AccountField::FullName: return a.FullName != b.FullName;
    case AccountField::Reports: return a.Reports != b.Reports;
    case AccountField::Enabled: return a.Enabled != b.Enabled;
  }
  return false;
}

// ChangesInOneLineUtf8 takes this title apart by its opening words and its last space, so the
// opening must match the literal there and `what` must stay a single word.
std::string AccountTitle(std::string_view name, const char* what) {
  return Ansi("Учетная запись ") + Quoted(name) + " " + Ansi(what);
}

}  // namespace

std::string Quoted(std::string_view text) { return Ansi("«") + std::string(text) + Ansi("»"); }

std::string SettingCaption(std::string_view name) {
  if (name == "RegRequest") return Ansi("Требовать авторизации пользователей");
  if (name == "SvodnRep") return Ansi("Сводные отчеты по сети АЗС");
  if (name == "ComputerName") return Ansi("Адрес сервера Varnel");
  if (name == "PeriodAllSmena") return Ansi("Смена входит в отчет за период, если в него входят");
  if (name == "ServerTCPPort") return Ansi("Прослушивать порт TCP/IP");
  if (name == "ClientTCPPort") return Ansi("Порт подключения к серверу Varnel");
  if (name == "UseDCOM") return Ansi("Подключаться к серверу Varnel");
  if (name == "ClientTab") return Ansi("Открытая страница");
  return std::string(name);
}

// A name without a branch here gives an empty text, whereas SettingCaption gives the name back. A
// new setting therefore needs a branch in both, or its line would show nothing on either side of
// the arrow.
std::string SettingWords(const GeneralSettings& s, std::string_view name) {
  if (name == "RegRequest") return YesNo(s.RegRequest);
  if (name == "SvodnRep") return YesNo(s.SvodnRep);
  if (name == "ComputerName") return Quoted(s.ComputerName);
  if (name == "PeriodAllSmena") {
    // Three outcomes rather than two: a number other than 1 or 0 is worded as no choice made.
    return Ansi(s.PeriodAllSmena == 1   ? "дата открытия"
                : s.PeriodAllSmena == 0 ? "дата открытия и дата закрытия"
                                        : "не выбрано");
  }
  if (name == "ServerTCPPort") return std::to_string(s.ServerTCPPort);
  if (name == "ClientTCPPort") return std::to_string(s.ClientTCPPort);
  if (name == "UseDCOM") return Ansi(s.UseDCOM ? "через DCOM" : "через TCP/IP");
  if (name == "ClientTab") return Ansi(s.ClientTab ? "клиент" : "сервер");
  return std::string();
}

std::string AccountFieldCaption(AccountField field) {
  switch (field) {
    case AccountField::UserName: return UserNameCaption();
    case AccountField::UserType: return Ansi("Права пользователя");
    case AccountField::Password: return PasswordCaption();
    case AccountField::AddrList: return AddrListCaption();
    case AccountField::FullName: return FullNameCaption();
    case AccountField::Reports: return Ansi("Разрешение на просмотр отчетов");
    case AccountField::Enabled: return Ansi("Обслуживание пользователя разрешено");
  }
  return std::string();
}

std::string RoleWords(std::int32_t role) {
  const std::string name = RoleName(role);
  return name.empty() ? Ansi("роль ") + std::to_string(role) : name;
}

std::string AddressListWords(std::string_view addrList) {
  const AddressList list = LoadAddrList(addrList);
  // The rows are looked at before the deny flag, so a list without rows reads as unrestricted
  // whichever way the flag stands.
  if (list.rows.empty()) return Ansi("не ограничены");
  std::string rows;
  for (const std::string& row : list.rows) rows += (rows.empty() ? "" : "; ") + row;
  return Ansi(list.deny ? "только запрещенные: " : "только разрешенные: ") + rows;
}

// The stored text has three forms: empty opens every report, "NoAccess" opens none, and anything
// else is resolved against the catalogue and counted.
std::string ReportAccessWords(std::string_view reports) {
  if (reports.empty()) return AccessReportsSummary(reports) + Ansi(" (открыты все отчеты)");
  if (reports == "NoAccess") return AccessReportsSummary(reports) + Ansi(" (ни один отчет не открыт)");
  const std::vector<std::string> catalogue = CatalogueReportIdentifiers();
  std::vector<std::string> open;
  for (const std::string& identifier : OpenReportIdentifiers(reports, catalogue)) {
    open.push_back(ReportCaption(identifier));
  }
  std::string text = AccessReportsSummary(reports) + Ansi(": открыто ") + std::to_string(open.size());
  // With an empty catalogue there is no total to name, and the "из" part is dropped instead of
  // reading "из 0".
  if (!catalogue.empty()) text += Ansi(" из ") + std::to_string(catalogue.size());
  // With 7 reports open out of 40 the text ends in "открыто 7 из 40", then five captions and "и
  // еще 2" in brackets.
  if (!open.empty()) text += " (" + FirstOf(open, 5, ", ") + ")";
  return text;
}

std::string AccountFieldWords(const TUserItem& user, AccountField field) {
  switch (field) {
    case AccountField::UserName: return Quoted(user.UserName);
    case AccountField::UserType: return RoleWords(user.UserType);
    case AccountField::Password: return Ansi(user.Password.empty() ? "не задан" : "задан");
    case AccountField::AddrList: return AddressListWords(user.AddrList);
    case AccountField::FullName: return Quoted(user.FullName);
    case AccountField::Reports: return ReportAccessWords(user.Reports);
    case AccountField::Enabled: return YesNo(user.Enabled);
  }
  return std::string();
}

// Reads `after` alone: lines with `single` set carry their one value there and leave `before`
// empty.
std::string FieldValueText(const FieldLine& line) { return line.caption + ": " + line.after; }

std::string FieldLineUtf8(const FieldLine& line) {
  if (line.single) return cp1251::ToUtf8(FieldValueText(line));
  // Each side is converted on its own and the arrow added afterwards: the literal is UTF-8
  // already, and converting it as code page 1251 would garble it.
  return cp1251::ToUtf8(line.caption + ": " + line.before) + " → " + cp1251::ToUtf8(line.after);
}

std::string ChangeTitleUtf8(const ChangeWords& change) {
  return change.setting ? FieldLineUtf8(*change.setting) : cp1251::ToUtf8(change.title);
}

std::vector<FieldLine> SettingLines(const GeneralSettings& before, const GeneralSettings& after) {
  std::vector<FieldLine> lines;
  for (const std::string& name : GeneralSettingNames()) {
    if (name == "ClientTab") continue;
    // Compared by the text form of each value; the words are made only for the settings that
    // differ.
    if (GeneralSettingText(before, name) == GeneralSettingText(after, name)) continue;
    lines.push_back({SettingCaption(name), SettingWords(before, name), SettingWords(after, name)});
  }
  return lines;
}

std::vector<FieldLine> AccountLines(const TUserItem& before, const TUserItem& after) {
  std::vector<FieldLine> lines;
  for (const AccountField field : kFields) {
    if (!Differs(before, after, field)) continue;
    if (field == AccountField::Password) {
      // Worded as one value because AccountFieldWords would give "задан" on both sides when one
      // password replaces another, and the line would show no change.
      lines.push_back({AccountFieldCaption(field), {}, Ansi("изменен"), true});
    } else {
      lines.push_back({AccountFieldCaption(field), AccountFieldWords(before, field), AccountFieldWords(after, field)});
    }
  }
  return lines;
}

std::vector<FieldLine> AccountFieldLines(const TUserItem& user) {
  std::vector<FieldLine> lines;
  for (const AccountField field : kFields) {
    // The name already stands in the title that DescribeChanges gives the added or removed
    // account.
    if (field == AccountField::UserName) continue;
    lines.push_back({AccountFieldCaption(field), {}, AccountFieldWords(user, field), true});
  }
  return lines;
}

std::vector<ChangeWords> DescribeChanges(const ConfigSnapshot& before, const ConfigSnapshot& after) {
  TUserListClass beforeUsers, afterUsers;
  // The indices in the diff are used below as positions in the snapshots' own vectors, so the
  // lists must be filled in the same order with no account left out.
  for (const TUserItem& user : before.users) beforeUsers.AddUser(user);
  for (const TUserItem& user : after.users) afterUsers.AddUser(user);
  const ConfigDiff diff = CompareConfigurations(before.settings, beforeUsers, after.settings, afterUsers);
  std::vector<ChangeWords> changes;
  for (const AccountChange& change : diff.accounts) {
    // Each kind reads only the index of a side where the account exists: an added one has no place
    // in `before`, a removed one none in `after`.
    switch (change.kind) {
      case AccountChangeKind::Added:
        changes.push_back({AccountTitle(change.name, "добавлена"),
                           AccountFieldLines(after.users[static_cast<std::size_t>(change.afterIndex)])});
        break;
      case AccountChangeKind::Removed:
        changes.push_back({AccountTitle(change.name, "удалена"),
                           AccountFieldLines(before.users[static_cast<std::size_t>(change.beforeIndex)])});
        break;
      case AccountChangeKind::Changed:
        changes.push_back({AccountTitle(change.name, "изменена"),
                           AccountLines(before.users[static_cast<std::size_t>(change.beforeIndex)],
                                        after.users[static_cast<std::size_t>(change.afterIndex)]),
                           true});
        break;
    }
  }
  // A new order belongs to no single account, so it is a title without field lines, and the
  // one-line form takes it over as it stands.
  if (diff.orderChanged) changes.push_back({Ansi("Изменен порядок учетных записей"), {}});
  for (const FieldLine& line : SettingLines(before.settings, after.settings)) {
    // Title and lines stay empty; the filled `setting` is what tells ChangeTitleUtf8 and
    // ChangesInOneLineUtf8 to word the entry as a setting.
    changes.push_back({{}, {}, false, line});
  }
  return changes;
}

std::string ChangesInOneLineUtf8(const ConfigSnapshot& before, const ConfigSnapshot& after) {
  std::string text;
  for (const ChangeWords& change : DescribeChanges(before, after)) {
    std::string piece;
    if (change.setting) {
      piece = FieldLineUtf8(*change.setting);
    } else {
      // "Учетная запись «x» изменена" reads in the line as "изменена учетная запись «x»".
      piece = cp1251::ToUtf8(change.title);
      // Compared after the title's conversion to UTF-8, so that the literal's byte length is also
      // the length to cut off.
      const std::string account = "Учетная запись ";
      if (piece.rfind(account, 0) == 0) {
        // The last space is the one before the verb, so spaces inside a name do no harm: "Учетная
        // запись «a b» изменена" splits into "изменена" and "«a b»".
        const std::size_t space = piece.rfind(' ');
        piece = piece.substr(space + 1) + " учетная запись " + piece.substr(account.size(), space - account.size());
      }
      std::string fields;
      for (const FieldLine& line : change.lines) fields += (fields.empty() ? "" : ", ") + cp1251::ToUtf8(line.caption);
      // An added or removed account lists all its fields but the name, which would say nothing
      // about a difference, so only a changed one has them named.
      if (change.accountChanged && !fields.empty()) piece += " (" + fields + ")";
    }
    text += (text.empty() ? "" : "; ") + piece;
  }
  return text.empty() ? "значения не изменились" : text;
}

std::string FrontEndWords(std::string_view frontEnd) {
  if (frontEnd == "window") return Ansi("окно");
  // A dash holds the place, so the line from RevisionByWords does not end in a bare comma.
  if (frontEnd.empty()) return Ansi("—");
  return std::string(frontEnd);
}

// A UTC time of the history ("2026-12-16T19:51:14Z") in the local zone: for people
// "2026-12-16 22:51:14", else ISO 8601 with the zone's offset. The text as it stands when it
// is not such a time.
std::string LocalTimeText(std::string_view utc, bool iso) {
  int year = 0;
  unsigned month = 0, day = 0;
  int hour = 0, minute = 0, second = 0;
  char zone = 0;
  const std::string text(utc);
  // Seven conversions mean that every number and the character after the seconds were read. A time
  // with fractions, such as "19:51:14.5Z", leaves '.' in `zone` and comes back unchanged.
  if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &zone) !=
          7 ||
      zone != 'Z') {
    return text;
  }
  using namespace std::chrono;
  const year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  // The scan accepts any digits, so a date like 2026-02-30 gets this far; it must be turned away
  // before sys_days makes another day of it.
  if (!date.ok()) return text;
  const sys_seconds when = sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
  const std::time_t stamp = system_clock::to_time_t(when);
  const std::tm* local = std::localtime(&stamp);
  if (local == nullptr) return text;
  // Copied at once, since std::localtime returns a pointer to shared storage that a later call may
  // overwrite.
  const std::tm fields = *local;
  char out[64];
  if (!iso) {
    std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &fields);
    return out;
  }
  // The zone's offset: the local fields read as UTC, less the moment itself.
  const year_month_day localDate{std::chrono::year(fields.tm_year + 1900),
                                 std::chrono::month(static_cast<unsigned>(fields.tm_mon + 1)),
                                 std::chrono::day(static_cast<unsigned>(fields.tm_mday))};
  const sys_seconds asUtc =
      sys_days(localDate) + hours(fields.tm_hour) + minutes(fields.tm_min) + seconds(fields.tm_sec);
  // In minutes. 19:51:14 UTC shown as 22:51:14 differs by 10800 seconds, which gives 180 and then
  // "+03:00". The date takes part in the difference, so a local time past midnight still gives the
  // right offset.
  const long offset = static_cast<long>((asUtc - when).count()) / 60;
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%S", &fields);
  char zoneText[48];
  // The sign is written apart and both parts are taken from the absolute value: -210 minutes gives
  // "-03:30", where plain division would put a minus on the minutes as well.
  std::snprintf(zoneText, sizeof zoneText, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60,
                std::labs(offset) % 60);
  return std::string(out) + zoneText;
}

std::string RevisionByWords(const RevisionInfo& revision) {
  std::string text = Ansi("ревизия ") + std::to_string(revision.number) + ", " + LocalTimeText(revision.time, false);
  if (!revision.account.empty()) text += ", " + revision.account;
  return text + ", " + FrontEndWords(revision.frontEnd);
}

namespace {

// "учетная запись" in the form its number asks for.
std::string AccountsNoun(std::uint32_t count) {
  const std::uint32_t tens = count % 100;
  const std::uint32_t ones = count % 10;
  // Tested before the last digit, which 11 to 14 do not follow: 12 gives "учетных записей", while
  // 22 gives "учетные записи" and 21 "учетная запись".
  if (tens >= 11 && tens <= 14) return Ansi("учетных записей");
  if (ones == 1) return Ansi("учетная запись");
  if (ones >= 2 && ones <= 4) return Ansi("учетные записи");
  return Ansi("учетных записей");
}

// "добавлена учетная запись «x»", "добавлено 3 учетные записи".
std::string AccountsDone(std::uint32_t count, const std::string& name, const char* one, const char* many) {
  if (count == 1 && !name.empty()) return Ansi(one) + " " + AccountsNoun(1) + " " + Quoted(name);
  // One account whose name the summary lacks also comes here, and reads "добавлена 1 учетная
  // запись".
  return Ansi(count == 1 ? one : many) + " " + std::to_string(count) + " " + AccountsNoun(count);
}

// A setting's stored text in the window's words; the text itself when it is not one the setting takes.
std::string StoredSettingWords(const std::string& name, const std::string& text) {
  // SettingWords reads from a GeneralSettings, so the text is parsed into a scratch one; only the
  // field just set is read back from it.
  GeneralSettings settings;
  try {
    SetSettingFromText(settings, name, text);
  } catch (const AppError&) {
    return text;
  }
  return SettingWords(settings, name);
}

}  // namespace

std::string RevisionSummaryUtf8(const RevisionSummary& summary) {
  const std::string note = summary.note.empty() ? std::string() : cp1251::ToUtf8(summary.note) + ": ";
  // An initial entry has no earlier state to be compared with, so its counts and settings are not
  // looked at.
  if (summary.initial) return note + "состояние до первой записи истории";
  std::vector<std::string> pieces;
  const auto account = [&](std::uint32_t count, const std::string& name, const char* one, const char* many) {
    // A count of zero adds no piece, so the line names only what happened.
    if (count != 0) pieces.push_back(cp1251::ToUtf8(AccountsDone(count, name, one, many)));
  };
  account(summary.added, summary.addedName, "добавлена", "добавлено");
  account(summary.removed, summary.removedName, "удалена", "удалено");
  account(summary.changed, summary.changedName, "изменена", "изменено");
  for (const SettingChange& change : summary.settings) {
    // Skipped as in SettingLines, so a summary holding nothing else falls through to the words for
    // unchanged values.
    if (change.name == "ClientTab") continue;
    pieces.push_back(FieldLineUtf8({SettingCaption(change.name), StoredSettingWords(change.name, change.before),
                                    StoredSettingWords(change.name, change.after)}));
  }
  std::string text;
  for (const std::string& piece : pieces) text += (text.empty() ? "" : "; ") + piece;
  // The same words as in ChangesInOneLineUtf8; the note still leads them, as in "откат к ревизии
  // 3: значения не изменились".
  if (text.empty()) text = "значения не изменились";
  return note + text;
}
