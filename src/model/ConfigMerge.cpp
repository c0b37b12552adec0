/*
 * Merges two versions of a configuration that share a base and finds where they clash. The
 * constructor compares the window and the store with the base, account by account and setting by
 * setting, and fills the lists of changes, own edits and conflicts. Result repeats the comparisons
 * to build the merged configuration and looks up the choice for each conflict, so its tests and
 * the constructor's must agree. AttributeChanges uses the same class on neighbouring revisions of
 * the history to find which one made a change.
 */
#include "ConfigMerge.h"

#include <map>
#include <set>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/Registry.h"

namespace {

using Account = std::optional<TUserItem>;

// An absent account equals only another absent one, so a removal counts as a version like an edit
// and needs no separate case in the merge.
bool SameAccount(const Account& a, const Account& b) { return a == b; }

// The lines of one side's version of an account in conflict with the other's: the fields in
// which the two differ, each with this side's value; a password by whether this side changed it.
std::string ConflictSideText(const Account& base, const Account& side, const Account& other) {
  if (!side) return Ansi("удалена");
  std::vector<FieldLine> lines;
  if (!other) {
    // The other side removed it: what this side did to it.
    if (!base) return Ansi("добавлена");
    lines = AccountLines(*base, *side);
  } else {
    // The other side is passed as the value before and this side as the value after, so the value
    // shown is this side's.
    for (FieldLine line : AccountLines(*other, *side)) {
      if (line.single) {
        // The password: each side says whether it changed it.
        line.after = Ansi(base && base->Password == side->Password ? "прежний" : "изменен");
      }
      line.single = true;
      lines.push_back(std::move(line));
    }
  }
  std::string text;
  for (FieldLine& line : lines) {
    line.single = true;
    text += (text.empty() ? "" : "\n") + FieldValueText(line);
  }
  return text;
}

// What one side did to an account since the base.
ChangeWords AccountChangeWords(const Account& base, const TUserItem* side) {
  ChangeWords words;
  // At least one of base and side must hold an account: a null side means a removal, and the name
  // is then read from base.
  const std::string& name = side != nullptr ? side->UserName : base->UserName;
  if (side == nullptr) {
    words.title = Ansi("Учетная запись ") + Quoted(name) + Ansi(" удалена");
    words.lines = AccountFieldLines(*base);
  } else if (!base) {
    words.title = Ansi("Учетная запись ") + Quoted(name) + Ansi(" добавлена");
    words.lines = AccountFieldLines(*side);
  } else {
    words.title = Ansi("Учетная запись ") + Quoted(name) + Ansi(" изменена");
    words.lines = AccountLines(*base, *side);
    words.accountChanged = true;
  }
  return words;
}

std::string YesNo(bool value) { return Ansi(value ? "да" : "нет"); }

// The settings that merge one by one, with their values in words. ClientTab is not among them.
struct SettingField {
  const char* name;
  std::string (*text)(const GeneralSettings&);
  void (*copy)(GeneralSettings& to, const GeneralSettings& from);
};

// An entry here takes part in the comparison, the conflicts and the result, since both the
// constructor and Result loop over this table. The text function decides whether two values
// differ, not just how they read.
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
  // The map points into users, so the vector must outlive it unchanged. emplace leaves an existing
  // key alone: of "Ivan" and "IVAN" the first in the list counts.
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
  // The members are indexed and not the parameters, which have been moved from by now.
  const auto baseByName = ByName(base_.users);
  const auto windowByName = ByName(window_.users);
  const auto storeByName = ByName(store_.users);

  std::set<std::string> seen;
  const auto consider = [&](const std::string& key) {
    // The three passes below can meet one name several times; it is judged at the first meeting
    // only.
    if (!seen.insert(key).second) return;
    const Account b = Find(baseByName, key), w = Find(windowByName, key), s = Find(storeByName, key);
    // There is no conflict when one side left the account as in the base or both reached the same
    // version. An account edited in the window and removed from the store meets none of these
    // conditions and is listed.
    if (SameAccount(w, b) || SameAccount(s, b) || SameAccount(w, s)) return;
    const std::string name = w ? w->UserName : s ? s->UserName : b->UserName;
    conflicts_.push_back({false, name, key, Ansi("Учетная запись ") + Quoted(name), ConflictSideText(b, w, s),
                          ConflictSideText(b, s, w), std::nullopt, Side::Window});
  };
  // What a side changed since the base: its accounts in its order, then the ones it removed.
  const auto sideChanges = [&](const std::vector<TUserItem>& users,
                               const std::map<std::string, const TUserItem*>& byName, std::vector<Change>& changes) {
    for (const TUserItem& user : users) {
      const std::string key = AnsiUpperCase(user.UserName);
      const Account b = Find(baseByName, key);
      if (!b) {
        changes.push_back({Change::Kind::AccountAdded, user.UserName, key, AccountChangeWords(b, &user), {}});
      } else if (!SameAccount(b, user)) {
        changes.push_back({Change::Kind::AccountChanged, user.UserName, key, AccountChangeWords(b, &user), {}});
      }
    }
    for (const TUserItem& user : base_.users) {
      const std::string key = AnsiUpperCase(user.UserName);
      if (!byName.contains(key)) {
        changes.push_back({Change::Kind::AccountRemoved, user.UserName, key, AccountChangeWords(user, nullptr), {}});
      }
    }
  };
  // Each side is compared with the base alone, so an account changed on both sides stands in both
  // lists, whether or not it is a conflict.
  sideChanges(store_.users, storeByName, changes_);
  sideChanges(window_.users, windowByName, ownEdits_);
  for (const TUserItem& user : store_.users) consider(AnsiUpperCase(user.UserName));
  for (const TUserItem& user : window_.users) consider(AnsiUpperCase(user.UserName));
  for (const TUserItem& user : base_.users) consider(AnsiUpperCase(user.UserName));

  for (const SettingField& field : kSettings) {
    const std::string b = field.text(base_.settings), w = field.text(window_.settings), s = field.text(store_.settings);
    const auto settingChange = [&](const GeneralSettings& side) {
      ChangeWords words{{},
                        {},
                        false,
                        FieldLine{SettingCaption(field.name), SettingWords(base_.settings, field.name),
                                  SettingWords(side, field.name)}};
      return Change{Change::Kind::SettingChanged, field.name, field.name, std::move(words), {}};
    };
    if (s != b) changes_.push_back(settingChange(store_.settings));
    if (w != b) ownEdits_.push_back(settingChange(window_.settings));
    // With a base port of 2100, a window at 2200 and a store at 2300 conflict. If both are at 2200
    // they do not, though the change is in both lists above.
    if (w != b && s != b && w != s) {
      conflicts_.push_back({true, field.name, field.name, SettingCaption(field.name),
                            SettingWords(window_.settings, field.name), SettingWords(store_.settings, field.name),
                            std::nullopt, Side::Window});
    }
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
    // A name is settled once, at its first place. The store's list is passed first, so an account
    // both sides hold keeps the store's position.
    if (!done.insert(key).second) return;
    const Account b = Find(baseByName, key), w = Find(windowByName, key), s = Find(storeByName, key);
    Account merged;
    if (SameAccount(w, b)) {
      // The window did not touch it, so the store's version stands. If the store removed it, s is
      // empty and nothing is added to the result.
      merged = s;
    } else if (SameAccount(s, b) || SameAccount(w, s)) {
      // Only the window changed it, or both did alike; an empty w is the window's removal.
      merged = w;
    } else {
      const auto choice = choices.find(key);
      merged = choice != choices.end() && choice->second == Side::Store ? s : w;
    }
    if (merged) result.users.push_back(std::move(*merged));
  };
  for (const TUserItem& user : store_.users) take(AnsiUpperCase(user.UserName));
  for (const TUserItem& user : window_.users) take(AnsiUpperCase(user.UserName));

  // The store's settings are the starting point and only what the window changed is copied over
  // them, so the other writer's changes survive.
  result.settings = store_.settings;
  result.settings.ClientTab = window_.settings.ClientTab;
  for (const SettingField& field : kSettings) {
    const std::string b = field.text(base_.settings), w = field.text(window_.settings), s = field.text(store_.settings);
    bool windows = w != b;
    if (windows && s != b && w != s) {
      // The condition is the constructor's, so the conflict is in the list. Choosing the store
      // clears the flag, which leaves the value already in result.
      for (const Conflict& conflict : conflicts_) {
        if (conflict.isSetting && conflict.name == field.name) windows = conflict.choice == Side::Window;
      }
    }
    if (windows) field.copy(result.settings, window_.settings);
  }
  return result;
}

std::string ConfigMerge::Describe(const Change& change) { return ChangeTitleUtf8(change.words); }

void ConfigMerge::KeepChoices(const ConfigMerge& earlier) {
  for (Conflict& conflict : conflicts_) {
    for (const Conflict& before : earlier.conflicts_) {
      // A conflict with no counterpart in the earlier round keeps the choice it has.
      if (before.isSetting == conflict.isSetting && before.key == conflict.key) conflict.choice = before.choice;
    }
  }
}

void AttributeChanges(Registry& store, StoreRevision base, ConfigMerge& merge) {
  // This outer transaction holds the list and the configurations read below to one state of the
  // store.
  RegistryTransaction snapshot(store, Registry::Access::Read);
  const std::vector<RevisionInfo> revisions = ListRevisions(store);
  if (revisions.empty()) return;
  // Each revision after the base, newest first, against the one before it; the first to touch a
  // key names it.
  std::map<std::string, const RevisionInfo*> by;
  for (auto it = revisions.rbegin(); it != revisions.rend() && it->number > base; ++it) {
    if (it->number == revisions.front().number) break;  // nothing kept before the oldest
    const ConfigSnapshot after = ConfigurationAt(store, it->number);
    const ConfigSnapshot before = ConfigurationAt(store, it->number - 1);
    // The older configuration serves as both base and window, so the window has no edits, no
    // conflict can arise and ChangesElsewhere is just what this revision changed.
    ConfigMerge step(before, before, after);
    // emplace keeps the first revision met for a key, which is the newest. Accounts and settings
    // can share the map: account keys are in capitals, while the names in kSettings all contain
    // small letters.
    for (const ConfigMerge::Change& change : step.ChangesElsewhere()) by.emplace(change.key, &*it);
  }
  for (ConfigMerge::Change& change : merge.ChangesElsewhere()) {
    if (const auto found = by.find(change.key); found != by.end()) change.by = *found->second;
  }
  for (ConfigMerge::Conflict& conflict : merge.Conflicts()) {
    if (const auto found = by.find(conflict.key); found != by.end()) conflict.by = *found->second;
  }
  snapshot.Commit();
}
