#include "DocumentDiff.h"

#include <ostream>
#include <unordered_map>

#include "common/Cp1251.h"
#include "common/VisibleText.h"
#include "model/ConfigWords.h"
#include "model/ConfigWrite.h"
#include "model/UserEditor.h"
#include "platform/Registry.h"

namespace {

const char* FieldKey(AccountField field) {
  switch (field) {
    case AccountField::UserName: return "name";
    case AccountField::UserType: return "role";
    case AccountField::Password: return "password";
    case AccountField::AddrList: return "addresses";
    case AccountField::FullName: return "full_name";
    case AccountField::Reports: return "reports";
    case AccountField::Enabled: return "enabled";
  }
  return "";
}

const char* ChangeName(AccountChangeKind kind) {
  switch (kind) {
    case AccountChangeKind::Added: return "added";
    case AccountChangeKind::Removed: return "removed";
    case AccountChangeKind::Changed: return "changed";
  }
  return "";
}

}  // namespace

void KeepStoredPasswords(ImportedConfiguration& document, const TUserListClass& stored) {
  // The stored accounts by their names in capitals (the first of a name, as a look-up finds it),
  // built only when the document leaves passwords out.
  std::unordered_map<std::string, const TUserItem*> byName;
  if (!document.withoutPassword.empty()) {
    byName.reserve(stored.Items.size());
    for (const auto& user : stored.Items) byName.emplace(AnsiUpperCase(user->UserName), user.get());
  }
  const auto storedAccount = [&](std::string_view name) -> const TUserItem* {
    if (byName.empty()) {
      for (const auto& user : stored.Items) {
        if (AnsiSameText(user->UserName, name)) return user.get();
      }
      return nullptr;
    }
    const auto found = byName.find(AnsiUpperCase(name));
    return found == byName.end() ? nullptr : found->second;
  };
  for (const auto& [index, path] : document.withoutPassword) {
    TUserItem& account = document.users->GetUser(index);
    if (const TUserItem* kept = storedAccount(account.UserName)) {
      account.Password = kept->Password;
    } else {
      document.problems.push_back(
          {path, Ansi("новая учетная запись без пароля: укажите его в поле password_text или password")});
    }
  }
  const TUserItem* administrator = storedAccount(AdministratorName);
  KeepAdministratorPassword(*document.users, administrator ? administrator->Password : "");
}

void KeepStoredPasswords(ImportedConfiguration& document, Registry& store) {
  TUserListClass stored;
  if (document.withoutPassword.empty()) {
    std::string password;
    TUserListClass::LoadAdministratorPassword(store, password);
    stored.AddUser(AdministratorName, 0, password, "", "", "", true);
  } else {
    stored.LoadFromRegistry(store);
  }
  KeepStoredPasswords(document, stored);
}

Json DiffJson(const ConfigurationPair& pair, const ConfigDiff& diff, bool changed) {
  const TUserListClass none;
  const Json settingsBefore = ShowDocument(pair.beforeSettings, none)["settings"];
  const Json settingsAfter = ShowDocument(pair.afterSettings, none)["settings"];
  Json json = Json::object();
  json["changed"] = changed;
  Json settings = Json::array();
  for (const SettingChange& change : diff.settings) {
    Json item = Json::object();
    item["name"] = change.name;
    item["before"] = settingsBefore[change.name];
    item["after"] = settingsAfter[change.name];
    settings.push_back(std::move(item));
  }
  json["settings"] = std::move(settings);
  Json accounts = Json::array();
  for (const AccountChange& change : diff.accounts) {
    Json item = Json::object();
    item["name"] = cp1251::ToUtf8(change.name);
    item["change"] = ChangeName(change.kind);
    if (change.kind == AccountChangeKind::Removed) {
      item["before"] = ShowUser(pair.beforeUsers.GetUser(change.beforeIndex));
    } else if (change.kind == AccountChangeKind::Added) {
      item["after"] = ShowUser(pair.afterUsers.GetUser(change.afterIndex));
    } else {
      const Json before = ShowUser(pair.beforeUsers.GetUser(change.beforeIndex));
      const Json after = ShowUser(pair.afterUsers.GetUser(change.afterIndex));
      Json fields = Json::array();
      bool password = false;
      for (const AccountField field : change.fields) {
        if (field == AccountField::Password) {
          password = true;
          continue;
        }
        Json entry = Json::object();
        entry["field"] = FieldKey(field);
        entry["before"] = before[FieldKey(field)];
        entry["after"] = after[FieldKey(field)];
        fields.push_back(std::move(entry));
      }
      item["password"] = password ? "changed" : "unchanged";
      item["fields"] = std::move(fields);
    }
    accounts.push_back(std::move(item));
  }
  json["accounts"] = std::move(accounts);
  json["order_changed"] = diff.orderChanged;
  return json;
}

void PrintDiff(std::ostream& out, const ConfigurationPair& pair, const ConfigDiff& diff, bool changed) {
  PrintDiffLines(out, pair, diff);
  if (changed && diff.Empty()) out << "Значения те же; хранилище будет перезаписано в принятом виде\n";
  out << (changed ? "Импорт внесет изменения\n" : "Изменений нет\n");
}

void PrintDiffLines(std::ostream& out, const ConfigurationPair& pair, const ConfigDiff& diff) {
  PrintChangeWords(out, pair, diff);
}

void PrintChangeWords(std::ostream& out, const ConfigurationPair& pair, const ConfigDiff& diff) {
  if (!diff.settings.empty()) out << "Параметры:\n";
  for (const SettingChange& change : diff.settings) {
    const FieldLine line{SettingCaption(change.name) + " (" + change.name + ")",
                         SettingWords(pair.beforeSettings, change.name), SettingWords(pair.afterSettings, change.name)};
    out << "  " << VisibleText(FieldLineUtf8(line)) << "\n";
  }
  if (!diff.accounts.empty() || diff.orderChanged) out << "Учетные записи:\n";
  const auto title = [](const std::string& name, const char* what) {
    return cp1251::ToUtf8(Ansi("Учетная запись ") + Quoted(name) + " " + Ansi(what));
  };
  for (const AccountChange& change : diff.accounts) {
    std::vector<FieldLine> lines;
    if (change.kind == AccountChangeKind::Removed) {
      out << "  " << VisibleText(title(change.name, "удалена")) << "\n";
    } else if (change.kind == AccountChangeKind::Added) {
      out << "  " << VisibleText(title(change.name, "добавлена")) << "\n";
      lines = AccountFieldLines(pair.afterUsers.GetUser(change.afterIndex));
    } else {
      out << "  " << VisibleText(title(change.name, "изменена")) << "\n";
      lines = AccountLines(pair.beforeUsers.GetUser(change.beforeIndex), pair.afterUsers.GetUser(change.afterIndex));
    }
    for (const FieldLine& line : lines) out << "    " << VisibleText(FieldLineUtf8(line)) << "\n";
  }
  if (diff.orderChanged) out << "  порядок учетных записей изменен\n";
}
