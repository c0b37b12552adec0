// The configuration in the window's own words, for every place that shows a person what a change
// did (the merge, the history, the command line's readable output): settings by the labels of the
// window's pages, roles by name, address lists as the address editor shows them, report access as
// the report editor and the users page name it, quotes «…» and one arrow "→". Texts are code page
// 1251, but for the texts of a change, which hold the arrow that code page 1251 lacks: those are
// UTF-8, for display (the functions named …Utf8).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConfigDiff.h"
#include "model/ConfigHistory.h"
#include "model/ConfigSnapshot.h"
#include "model/GeneralSettings.h"
#include "model/UserList.h"

// "«text»".
std::string Quoted(std::string_view text);

// The label of a stored setting on the window's pages ("ServerTCPPort": "Прослушивать порт
// TCP/IP"); the stored name itself for one the window does not show.
std::string SettingCaption(std::string_view name);
// A setting's value as the window shows it ("да", "через DCOM", "дата открытия", a port number,
// the server's address in quotes).
std::string SettingWords(const GeneralSettings& settings, std::string_view name);

// The caption of an account's field, as the account editor names it.
std::string AccountFieldCaption(AccountField field);
// A role by its name in the role list; one outside it by its number ("роль 7").
std::string RoleWords(std::int32_t role);
// An address list as the address editor shows it: "не ограничены" when empty, otherwise
// "только разрешенные: 10.0.0.1=касса; 10.0.0.2" (or "только запрещенные: …").
std::string AddressListWords(std::string_view addrList);
// Report access as the users page and the report editor show it: "НЕ НАСТРОЕНО (открыты все
// отчеты)", "НЕТ (ни один отчет не открыт)", or "НАСТРОЕНО: открыто 2 из 40 (Сменный отчет, …)".
std::string ReportAccessWords(std::string_view reports);
// One field of an account in words; a password only as "задан" or "не задан".
std::string AccountFieldWords(const TUserItem& user, AccountField field);

// One line of a difference: what, before and after. A line with `single` set gives one value
// (a field of an account added or removed, or a password that changed): "caption: value".
struct FieldLine {
  std::string caption;
  std::string before;
  std::string after;
  bool single = false;
  bool operator==(const FieldLine&) const = default;
};
// "caption: value" (code page 1251), for a line with `single` set.
std::string FieldValueText(const FieldLine& line);
// "caption: before → after", or "caption: value" (UTF-8).
std::string FieldLineUtf8(const FieldLine& line);

// The settings that differ (the page on view is none of them), in the store's order.
std::vector<FieldLine> SettingLines(const GeneralSettings& before, const GeneralSettings& after);
// The fields in which two versions of one account differ; a password only "изменен".
std::vector<FieldLine> AccountLines(const TUserItem& before, const TUserItem& after);
// Every field of one account, as it is (for one added or removed).
std::vector<FieldLine> AccountFieldLines(const TUserItem& user);

// What one change of an account or a setting did, with its lines.
struct ChangeWords {
  std::string title;             // "Учетная запись «ivan» изменена"; empty for a setting
  std::vector<FieldLine> lines;  // the fields, for an account
  bool accountChanged = false;   // an account both configurations hold, changed
  std::optional<FieldLine> setting = {};  // the setting changed, for a setting
};
// "Учетная запись «ivan» изменена", "Прослушивать порт TCP/IP: 6110 → 7001" (UTF-8).
std::string ChangeTitleUtf8(const ChangeWords& change);
// What changed between two configurations in one line (UTF-8), naming the fields: "изменена
// учетная запись «ivan» (ФИО пользователя, Права пользователя); Прослушивать порт TCP/IP: 6110 →
// 6111"; "значения не изменились" when nothing did.
std::string ChangesInOneLineUtf8(const ConfigSnapshot& before, const ConfigSnapshot& after);
// Each account added, removed or changed between two configurations (in the order of
// CompareConfigurations), then each setting.
std::vector<ChangeWords> DescribeChanges(const ConfigSnapshot& before, const ConfigSnapshot& after);

// The front end of a revision as a person reads it ("window": "окно", "varnelctl set": "varnelctl
// set").
std::string FrontEndWords(std::string_view frontEnd);

// A UTC time of the history ("2026-12-16T19:51:14Z") in the local zone: for people
// "2026-12-16 22:51:14", else ISO 8601 with the zone's offset. The text as it stands when it is
// not such a time.
std::string LocalTimeText(std::string_view utc, bool iso);
// Who made a revision and when: "ревизия 5, 2027-01-05 07:20:11, root, varnelctl user modify".
std::string RevisionByWords(const RevisionInfo& revision);

// What a revision changed, in one line, from its summary alone ("добавлена учетная запись
// «racer»; Прослушивать порт TCP/IP: 6110 → 7001"), led by its note ("откат к ревизии 3: …").
// UTF-8.
std::string RevisionSummaryUtf8(const RevisionSummary& summary);
