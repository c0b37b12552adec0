/*
 * Builds the JSON form of the general settings and the user accounts, for showing and for export.
 * Small builders make the trees of the settings, of one account's addresses and reports, and of
 * the account itself. ShowDocument joins them into one tree, while WriteDocument writes the
 * enclosing text by hand and dumps one account at a time. A field added to a builder therefore
 * reaches both, but a new top-level key has to be added in both places.
 */
#include "ConfigDocument.h"

#include <ostream>

#include "common/Cp1251.h"
#include "model/AddressList.h"
#include "model/PasswordCipher.h"
#include "model/ReportAccess.h"

namespace {

// The JSON library's dump throws on a string that is not valid UTF-8, so names and descriptions
// held in code page 1251 are converted before they enter a tree.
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
  // Made an array explicitly: a default Json is null, and an account without rows has to give
  // "entries": [].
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
  // Tested before the catalogue is consulted: an empty text stands for every report, whereas a
  // non-empty text that opens none gives "none". Readers of "reports" thus meet either a string or
  // an array.
  if (reports.empty()) return "all";
  const std::vector<std::string> open = OpenReportIdentifiers(reports, catalogue);
  if (open.empty()) return "none";
  return Json(open);
}

// What an account's object says of its password: the stored text (export), whether there is one
// (show), or nothing (export without passwords).
enum class PasswordField { Text, Set, None };

Json UserJson(const TUserItem& user, const std::vector<std::string>& catalogue, PasswordField password) {
  Json json = Json::object();
  json["name"] = Utf8(user.UserName);
  json["full_name"] = Utf8(user.FullName);
  json["role"] = user.UserType;
  json["enabled"] = user.Enabled;
  // With PasswordField::None neither key is written, not even as null.
  if (password == PasswordField::Text) json["password_text"] = EncodePassword(user.UserName, user.Password);
  if (password == PasswordField::Set) json["password_set"] = !user.Password.empty();
  json["addresses"] = AddressesJson(user.AddrList);
  json["reports"] = ReportsJson(user.Reports, catalogue);
  return json;
}

// Appends `value` as the JSON library dumps it (`indent` spaces a level, compact when negative),
// as if it stood `depth` levels deep in an enclosing document: the document is written one account
// at a time, never held whole as a tree.
void DumpInto(std::string& out, const Json& value, int indent, unsigned depth) {
  // A detail class of the library, used because the public dump cannot start at a deeper level; a
  // library upgrade may change it.
  nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ');
  const bool pretty = indent >= 0;
  const unsigned step = pretty ? static_cast<unsigned>(indent) : 0;
  // The first line gets no indent, so the caller writes it. With indent 2 and depth 2, members
  // stand at 6 spaces and the closing brace at 4.
  serializer.dump(value, pretty, false, step, step * depth);
}

// The document's text as `Json::dump(indent)` gives it, each account's object dumped and handed
// to `flush` in turn (with the text before it); the version first when `withVersion`.
template <typename Flush>
void WriteDocument(const GeneralSettings& settings, const TUserListClass& users, int indent, bool withVersion,
                   PasswordField password, Flush flush) {
  const std::vector<std::string> catalogue = CatalogueReportIdentifiers();
  const bool pretty = indent >= 0;
  const std::string pad(pretty ? static_cast<std::size_t>(indent) : 0, ' ');
  const std::string next = pretty ? ",\n" + pad : ",";
  // Starts with the quote that closes the key, so keys below are appended with their opening quote
  // only.
  const char* colon = pretty ? "\": " : "\":";
  std::string text = pretty ? "{\n" + pad : "{";
  if (withVersion)
    text.append("\"format_version").append(colon).append(std::to_string(ConfigFormatVersion)).append(next);
  text.append("\"settings").append(colon);
  DumpInto(text, SettingsJson(settings), indent, 1);
  text.append(next).append("\"users").append(colon);
  // An empty array is dumped as [] with no line break inside, even when indented.
  if (users.Items.empty()) {
    text.append("[]");
  } else {
    text.append(pretty ? "[\n" : "[");
    for (std::size_t i = 0; i < users.Items.size(); ++i) {
      if (i > 0) text.append(pretty ? ",\n" : ",");
      // Two levels of indent, matching the depth of 2 passed below.
      text.append(pad).append(pad);
      DumpInto(text, UserJson(*users.Items[i], catalogue, password), indent, 2);
      // The first call also carries the opening and the settings. The buffer is cleared right
      // after, so `flush` must use or copy the text before it returns.
      flush(text);
      text.clear();
    }
    text.append(pretty ? "\n" + pad + "]" : "]");
  }
  text.append(pretty ? "\n}" : "}");
  flush(text);
}

}  // namespace

Json ShowUser(const TUserItem& user) { return UserJson(user, CatalogueReportIdentifiers(), PasswordField::Set); }

Json ShowDocument(const GeneralSettings& settings, const TUserListClass& users) {
  const std::vector<std::string> catalogue = CatalogueReportIdentifiers();
  Json json = Json::object();
  json["settings"] = SettingsJson(settings);
  Json list = Json::array();
  for (const auto& user : users.Items) list.push_back(UserJson(*user, catalogue, PasswordField::Set));
  json["users"] = std::move(list);
  return json;
}

void WriteShowDocument(const GeneralSettings& settings, const TUserListClass& users, std::ostream& out) {
  WriteDocument(settings, users, -1, false, PasswordField::Set,
                [&](const std::string& text) { out.write(text.data(), static_cast<std::streamsize>(text.size())); });
}

std::string ExportDocument(const GeneralSettings& settings, const TUserListClass& users, bool withPasswords) {
  std::string document;
  WriteDocument(settings, users, 2, true, withPasswords ? PasswordField::Text : PasswordField::None,
                [&](const std::string& text) { document += text; });
  document += '\n';
  return document;
}
