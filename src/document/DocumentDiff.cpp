#include "DocumentDiff.h"

#include <ostream>
#include <unordered_map>

#include "common/Cp1251.h"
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

// A value of the document for people: a text as it stands, yes or no, anything else as JSON.
std::string ValueText(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? "да" : "нет";
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// An account's field as the account editor names it (UTF-8).
std::string FieldCaption(const std::string& key) {
  if (key == "name") return cp1251::ToUtf8(UserNameCaption());
  if (key == "full_name") return cp1251::ToUtf8(FullNameCaption());
  if (key == "role") return "Права пользователя";
  if (key == "enabled") return "Обслуживание пользователя разрешено";
  if (key == "addresses") return cp1251::ToUtf8(AddrListCaption());
  if (key == "reports") return "Отчеты";
  return key;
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
  const Json json = DiffJson(pair, diff, !diff.Empty());
  if (!json["settings"].empty()) out << "Параметры:\n";
  for (const Json& setting : json["settings"]) {
    out << "  " << ValueText(setting["name"]) << ": " << ValueText(setting["before"]) << " -> "
        << ValueText(setting["after"]) << "\n";
  }
  if (!json["accounts"].empty() || diff.orderChanged) out << "Учетные записи:\n";
  for (const Json& account : json["accounts"]) {
    const std::string name = account["name"].get<std::string>();
    if (account["change"] == "removed") {
      out << "  удалена: " << name << "\n";
    } else if (account["change"] == "added") {
      out << "  добавлена: " << name << "\n";
      for (const auto& [key, value] : account["after"].items()) {
        if (key == "name") continue;
        if (key == "password_set") {
          out << "    пароль: " << (value.get<bool>() ? "задан" : "не задан") << "\n";
        } else {
          out << "    " << FieldCaption(key) << ": " << ValueText(value) << "\n";
        }
      }
    } else {
      out << "  изменена: " << name << "\n";
      for (const Json& field : account["fields"]) {
        out << "    " << FieldCaption(field["field"].get<std::string>()) << ": " << ValueText(field["before"]) << " -> "
            << ValueText(field["after"]) << "\n";
      }
      out << "    пароль: " << (account["password"] == "changed" ? "изменен" : "без изменений") << "\n";
    }
  }
  if (diff.orderChanged) out << "  порядок учетных записей изменен\n";
}
