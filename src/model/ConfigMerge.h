// The window's edits merged onto a store that another writer changed since the window loaded it:
// a three-way merge of the configuration (the eight settings and the accounts) between what the
// window loaded (the base), what it shows now (its own edits) and what the store holds now.
//
// The rules:
//   - Accounts are matched by name, without regard to letter case. A renamed account is the old
//     name removed and the new one added.
//   - An account or a setting changed on one side only takes that side's version. One changed
//     the same way on both sides takes it. One changed differently on both sides (also: changed
//     on one side, removed on the other) is a conflict, which the person settles for each:
//     the window's version or the stored one.
//   - An account takes all its fields from the side chosen: the fields are never mixed.
//   - ClientTab (the page on view at the last save) is the window's, never a conflict.
//   - The merged accounts keep the store's order; accounts the store does not hold (added by
//     the window, or kept by it where the store removed them) follow in the window's order.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/ConfigHistory.h"
#include "model/ConfigSnapshot.h"
#include "model/ConfigWords.h"

class Registry;

class ConfigMerge {
 public:
  // A change one side holds that the base did not (texts in code page 1251).
  struct Change {
    enum class Kind { AccountAdded, AccountRemoved, AccountChanged, SettingChanged };
    Kind kind;
    std::string name;  // the account's name, or the setting's stored name
    std::string key;   // the account's name in ANSI capitals, or the setting's stored name
    // The title and the fields with their values before and after, in the window's words.
    ChangeWords words;
    // The revision of the history that made it last (set by AttributeChanges), when kept.
    std::optional<RevisionInfo> by;
  };
  enum class Side { Window, Store };
  // A change made on both sides, differently.
  struct Conflict {
    bool isSetting = false;
    std::string name;   // the account's name, or the setting's stored name
    std::string key;    // as Change::key
    std::string title;  // "Учетная запись «ivan»", or the setting's label
    // What each side holds, field by field where the two differ, in the window's words: one
    // line each ("ФИО пользователя: «Кассир Петрова»"), or "удалена"; for a setting, its value.
    std::string windowText;
    std::string storeText;
    std::optional<RevisionInfo> by;  // the store's side: who changed it last, when kept
    Side choice = Side::Window;
  };

  ConfigMerge(ConfigSnapshot base, ConfigSnapshot window, ConfigSnapshot store);

  // What changed in the store since the base, accounts in the store's order, then settings.
  const std::vector<Change>& ChangesElsewhere() const { return changes_; }
  std::vector<Change>& ChangesElsewhere() { return changes_; }
  // What the window changed since the base, the same way.
  const std::vector<Change>& OwnEdits() const { return ownEdits_; }
  // Takes the choice made for each conflict of the same key in `earlier` (an earlier round).
  void KeepChoices(const ConfigMerge& earlier);
  // Each with the window's version chosen until the person chooses otherwise.
  std::vector<Conflict>& Conflicts() { return conflicts_; }
  const std::vector<Conflict>& Conflicts() const { return conflicts_; }

  // The window's edits applied on top of the store, each conflict settled as chosen.
  ConfigSnapshot Result() const;

  // The change's title for the person, in UTF-8: "Учетная запись «x» добавлена".
  static std::string Describe(const Change& change);

 private:
  ConfigSnapshot base_, window_, store_;
  std::vector<Change> changes_;
  std::vector<Change> ownEdits_;
  std::vector<Conflict> conflicts_;
};

// Names, for each change elsewhere and each conflict, the newest revision of the history after
// `base` (the revision the window loaded) that changed that account or setting. Reads the
// revisions the history keeps; a change no kept revision made stays unnamed.
void AttributeChanges(Registry& store, StoreRevision base, ConfigMerge& merge);
