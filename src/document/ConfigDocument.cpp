#include "ConfigDocument.h"

#include "common/Cp1251.h"
#include "model/AddressList.h"
#include "model/PasswordCipher.h"
#include "model/ReportAccess.h"

namespace {

std::string Utf8(std::string_view ansi) { return cp1251::ToUtf8(ansi); }

Json SettingsJson(const GeneralSettings& settings) {
  Json json = Json::object();
  json["RegRequest"] = settings.RegRequest;
  json["SvodnRep"] = settings.SvodnRep;
  json["ComputerName"] = Utf8(settings.ComputerName);
  json["PeriodAllSmena"] = settings.PeriodAllSmena;
  json["ServerTCPPort"] = settings.ServerTCPPort;
  json["ClientTCPPort"] = settings.ClientTCPPort;
  json["UseDCOM"] = settings.UseDCOM;
  json["ClientTab"] = settings.ClientTab;
  return json;
}

Json AddressesJson(std::string_view addrList) {
  const AddressList list = LoadAddrList(addrList);
  Json entries = Json::array();
  for (const std::string& row : list.rows) {
    const AddressEntry entry = SplitEntry(row);
    Json item = Json::object();
    item["pattern"] = Utf8(entry.address);
    item["description"] = Utf8(entry.description);
    entries.push_back(std::move(item));
  }
  Json json = Json::object();
  json["mode"] = list.deny ? "deny" : "allow";
  json["entries"] = std::move(entries);
  return json;
}

Json ReportsJson(std::string_view reports, const std::vector<std::string>& catalogue) {
  if (reports.empty()) return "all";
  const std::vector<std::string> open = OpenReportIdentifiers(reports, catalogue);
  if (open.empty()) return "none";
  return Json(open);
}

Json UserJson(const TUserItem& user, const std::vector<std::string>& catalogue, bool withPasswordText) {
  Json json = Json::object();
  json["name"] = Utf8(user.UserName);
  json["full_name"] = Utf8(user.FullName);
  json["role"] = user.UserType;
  json["enabled"] = user.Enabled;
  if (withPasswordText) {
    json["password_text"] = EncodePassword(user.UserName, user.Password);
  } else {
    json["password_set"] = !user.Password.empty();
  }
  json["addresses"] = AddressesJson(user.AddrList);
  json["reports"] = ReportsJson(user.Reports, catalogue);
  return json;
}

Json Document(const GeneralSettings& settings, const TUserListClass& users, bool withPasswordText) {
  const std::vector<std::string> catalogue = CatalogueReportIdentifiers();
  Json json = Json::object();
  json["format_version"] = ConfigFormatVersion;
  json["settings"] = SettingsJson(settings);
  Json list = Json::array();
  for (const auto& user : users.Items) list.push_back(UserJson(*user, catalogue, withPasswordText));
  json["users"] = std::move(list);
  return json;
}

}  // namespace

Json ShowUser(const TUserItem& user) { return UserJson(user, CatalogueReportIdentifiers(), false); }

Json ShowDocument(const GeneralSettings& settings, const TUserListClass& users) {
  Json json = Document(settings, users, false);
  json.erase("format_version");
  return json;
}

std::string ExportDocument(const GeneralSettings& settings, const TUserListClass& users, bool withPasswords) {
  Json document = Document(settings, users, true);
  if (!withPasswords) {
    for (Json& user : document["users"]) user.erase("password_text");
  }
  return document.dump(2) + "\n";
}
