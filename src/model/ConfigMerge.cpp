#include "ConfigMerge.h"

#include <map>
#include <set>

#include "common/AppError.h"
#include "common/Cp1251.h"

namespace {

using Account = std::optional<TUserItem>;

bool SameAccount(const Account& a, const Account& b) { return a == b; }

// The fields in which two versions of an account differ, in words.
std::string DifferingFields(const TUserItem& a, const TUserItem& b) {
  std::string text;
  const auto add = [&text](bool differs, const char* utf8) {
    if (!differs) return;
    if (!text.empty()) text += ", ";
    text += Ansi(utf8);
  };
  add(a.UserName != b.UserName, "имя");
  add(a.FullName != b.FullName, "ФИО");
  add(a.Password != b.Password, "пароль");
  add(a.UserType != b.UserType, "права");
  add(a.AddrList != b.AddrList, "IP-адреса");
  add(a.Reports != b.Reports, "отчеты");
  add(a.Enabled != b.Enabled, "обслуживание");
  return text;
}

// What one side did to an account since the base, in words.
std::string AccountSideText(const Account& base, const Account& side, const Account& other) {
  if (!side) return Ansi("удалена");
  if (!base) {
    return other ? Ansi("добавлена; отличается: ") + DifferingFields(*side, *other) : Ansi("добавлена");
  }
  return Ansi("изменено: ") + DifferingFields(*base, *side);
}

std::string YesNo(bool value) { return Ansi(value ? "да" : "нет"); }

// The settings that merge one by one, with their values in words. ClientTab is not among them.
struct SettingField {
  const char* name;
  std::string (*text)(const GeneralSettings&);
  void (*copy)(GeneralSettings& to, const GeneralSettings& from);
};

constexpr SettingField kSettings[] = {
    {"RegRequest", [](const GeneralSettings& s) { return YesNo(s.RegRequest); },
     [](GeneralSettings& to, const GeneralSettings& from) { to.RegRequest = from.RegRequest; }},
    {"SvodnRep", [](const GeneralSettings& s) { return YesNo(s.SvodnRep); },
     [](GeneralSettings& to, const GeneralSettings& from) { to.SvodnRep = from.SvodnRep; }},
    {"ComputerName", [](const GeneralSettings& s) { return s.ComputerName; },
     [](GeneralSettings& to, const GeneralSettings& from) { to.ComputerName = from.ComputerName; }},
    {"PeriodAllSmena",
     [](const GeneralSettings& s) {
       return Ansi(s.PeriodAllSmena == 1   ? "дата открытия"
                   : s.PeriodAllSmena == 0 ? "дата открытия и дата закрытия"
                                           : "не выбрано");
     },
     [](GeneralSettings& to, const GeneralSettings& from) { to.PeriodAllSmena = from.PeriodAllSmena; }},
    {"ServerTCPPort", [](const GeneralSettings& s) { return std::to_string(s.ServerTCPPort); },
     [](GeneralSettings& to, const GeneralSettings& from) { to.ServerTCPPort = from.ServerTCPPort; }},
    {"ClientTCPPort", [](const GeneralSettings& s) { return std::to_string(s.ClientTCPPort); },
     [](GeneralSettings& to, const GeneralSettings& from) { to.ClientTCPPort = from.ClientTCPPort; }},
    {"UseDCOM", [](const GeneralSettings& s) { return std::string(s.UseDCOM ? "DCOM" : "TCP/IP"); },
     [](GeneralSettings& to, const GeneralSettings& from) { to.UseDCOM = from.UseDCOM; }},
};

// The first account of each name (any letter case).
std::map<std::string, const TUserItem*> ByName(const std::vector<TUserItem>& users) {
  std::map<std::string, const TUserItem*> byName;
  for (const TUserItem& user : users) byName.emplace(AnsiUpperCase(user.UserName), &user);
  return byName;
}

Account Find(const std::map<std::string, const TUserItem*>& byName, const std::string& key) {
  const auto it = byName.find(key);
  return it == byName.end() ? Account() : Account(*it->second);
}

}  // namespace

ConfigMerge::ConfigMerge(ConfigSnapshot base, ConfigSnapshot window, ConfigSnapshot store)
    : base_(std::move(base)), window_(std::move(window)), store_(std::move(store)) {
  const auto baseByName = ByName(base_.users);
  const auto windowByName = ByName(window_.users);
  const auto storeByName = ByName(store_.users);

  std::set<std::string> seen;
  const auto consider = [&](const std::string& key) {
    if (!seen.insert(key).second) return;
    const Account b = Find(baseByName, key), w = Find(windowByName, key), s = Find(storeByName, key);
    if (SameAccount(w, b) || SameAccount(s, b) || SameAccount(w, s)) return;
    const std::string name = w ? w->UserName : s ? s->UserName : b->UserName;
    conflicts_.push_back({false, name, AccountSideText(b, w, s), AccountSideText(b, s, w), Side::Window});
  };
  for (const TUserItem& user : store_.users) {
    const std::string key = AnsiUpperCase(user.UserName);
    const Account b = Find(baseByName, key);
    if (!b) {
      changes_.push_back({Change::Kind::AccountAdded, user.UserName});
    } else if (!SameAccount(b, user)) {
      changes_.push_back({Change::Kind::AccountChanged, user.UserName});
    }
    consider(key);
  }
  for (const TUserItem& user : base_.users) {
    const std::string key = AnsiUpperCase(user.UserName);
    if (!storeByName.contains(key)) changes_.push_back({Change::Kind::AccountRemoved, user.UserName});
  }
  for (const TUserItem& user : window_.users) consider(AnsiUpperCase(user.UserName));
  for (const TUserItem& user : base_.users) consider(AnsiUpperCase(user.UserName));

  for (const SettingField& field : kSettings) {
    const std::string b = field.text(base_.settings), w = field.text(window_.settings), s = field.text(store_.settings);
    if (s != b) changes_.push_back({Change::Kind::SettingChanged, field.name});
    if (w != b && s != b && w != s) conflicts_.push_back({true, field.name, w, s, Side::Window});
  }
}

ConfigSnapshot ConfigMerge::Result() const {
  const auto baseByName = ByName(base_.users);
  const auto windowByName = ByName(window_.users);
  const auto storeByName = ByName(store_.users);
  std::map<std::string, Side> choices;
  for (const Conflict& conflict : conflicts_) {
    if (!conflict.isSetting) choices[AnsiUpperCase(conflict.name)] = conflict.choice;
  }

  ConfigSnapshot result;
  std::set<std::string> done;
  const auto take = [&](const std::string& key) {
    if (!done.insert(key).second) return;
    const Account b = Find(baseByName, key), w = Find(windowByName, key), s = Find(storeByName, key);
    Account merged;
    if (SameAccount(w, b)) {
      merged = s;
    } else if (SameAccount(s, b) || SameAccount(w, s)) {
      merged = w;
    } else {
      const auto choice = choices.find(key);
      merged = choice != choices.end() && choice->second == Side::Store ? s : w;
    }
    if (merged) result.users.push_back(std::move(*merged));
  };
  for (const TUserItem& user : store_.users) take(AnsiUpperCase(user.UserName));
  for (const TUserItem& user : window_.users) take(AnsiUpperCase(user.UserName));

  result.settings = store_.settings;
  result.settings.ClientTab = window_.settings.ClientTab;
  for (const SettingField& field : kSettings) {
    const std::string b = field.text(base_.settings), w = field.text(window_.settings), s = field.text(store_.settings);
    bool windows = w != b;
    if (windows && s != b && w != s) {
      for (const Conflict& conflict : conflicts_) {
        if (conflict.isSetting && conflict.name == field.name) windows = conflict.choice == Side::Window;
      }
    }
    if (windows) field.copy(result.settings, window_.settings);
  }
  return result;
}

std::string ConfigMerge::Describe(const Change& change) {
  switch (change.kind) {
    case Change::Kind::AccountAdded: return FormatText(Ansi("Добавлена учетная запись \"%s\""), change.name);
    case Change::Kind::AccountRemoved: return FormatText(Ansi("Удалена учетная запись \"%s\""), change.name);
    case Change::Kind::AccountChanged: return FormatText(Ansi("Изменена учетная запись \"%s\""), change.name);
    case Change::Kind::SettingChanged: break;
  }
  return FormatText(Ansi("Изменен параметр %s"), change.name);
}
