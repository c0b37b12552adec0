/*
 * Turns settings and accounts held in code page 1251 into a UTF-8 JSON document, and reads such a
 * document back. For output, Document builds the tree and ShowDocument or ExportDocument removes
 * what its result must not contain. For input, ReadImportDocument parses through CheckingParser,
 * then walks the tree with ReadSettings and ReadUser, which share one DocumentReader and its
 * problem list. A faulty value is recorded and reading usually goes on, so one run can report many
 * faults. The settings and accounts returned may therefore be incomplete, and the caller must look
 * at the problems before using them.
 */
#include "ConfigDocument.h"

#include <algorithm>
#include <limits>
#include <set>
#include <unordered_set>

#include "cli/AccountFields.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AddressList.h"
#include "model/PasswordCipher.h"
#include "model/ReportAccess.h"
#include "model/UserEditor.h"

namespace {

std::string Utf8(std::string_view ansi) { return cp1251::ToUtf8(ansi); }

// The keys here must stay the same as those listed in ReadSettings: a key added only here would
// make an exported document fail on import as an unknown field.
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
    // Written even when empty, though ReadAddresses accepts an entry without it.
    item["description"] = Utf8(entry.description);
    entries.push_back(std::move(item));
  }
  Json json = Json::object();
  json["mode"] = list.deny ? "deny" : "allow";
  json["entries"] = std::move(entries);
  return json;
}

Json ReportsJson(std::string_view reports, const std::vector<std::string>& catalogue) {
  // An empty text means access to every report, so it is tested before the text is matched with
  // the catalogue. A nonempty text is written as a list even if it opens the whole catalogue, and
  // as "none" if it opens nothing in it.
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
    // The cipher takes the account name along with the password, and ReadUser passes the name from
    // the same document entry when it decodes. The name is passed in the code page, not as the
    // UTF-8 written above.
    json["password_text"] = EncodePassword(user.UserName, user.Password);
  } else {
    json["password_set"] = !user.Password.empty();
  }
  json["addresses"] = AddressesJson(user.AddrList);
  json["reports"] = ReportsJson(user.Reports, catalogue);
  return json;
}

Json Document(const GeneralSettings& settings, const TUserListClass& users, bool withPasswordText) {
  // Made once here and passed down, so that it is not rebuilt for each account.
  const std::vector<std::string> catalogue = CatalogueReportIdentifiers();
  Json json = Json::object();
  json["format_version"] = ConfigFormatVersion;
  json["settings"] = SettingsJson(settings);
  Json list = Json::array();
  for (const auto& user : users.Items) list.push_back(UserJson(*user, catalogue, withPasswordText));
  json["users"] = std::move(list);
  return json;
}

// The checks of an import document, gathering every problem with its path.
class DocumentReader {
 public:
  // Keeps a reference to the caller's list, which must outlive the reader. The catalogue is made
  // once and serves all the accounts of the document.
  explicit DocumentReader(std::vector<DocumentProblem>& problems)
      : catalogue(CatalogueReportIdentifiers()), problems_(problems) {}

  const std::vector<std::string> catalogue;
  // The account names so far, in capitals: a name must not repeat in any letter case.
  std::unordered_set<std::string> names;

  // The message must already be in code page 1251, while the path keeps the document's keys as
  // they came, in UTF-8.
  void Problem(const std::string& path, const std::string& message) { problems_.push_back({path, message}); }
  // A string literal selects this overload and is converted from UTF-8. A message already built as
  // std::string goes to the other one unconverted, so its literal parts need Ansi first.
  void Problem(const std::string& path, const char* utf8Message) { Problem(path, Ansi(utf8Message)); }

  bool IsObject(const Json& json, const std::string& path) {
    if (json.is_object()) return true;
    Problem(path, "ожидается объект");
    return false;
  }

  // Reports fields that are not among the known ones.
  void NoUnknownFields(const Json& object, const std::string& path, std::initializer_list<std::string_view> known) {
    for (const auto& [key, value] : object.items()) {
      bool isKnown = false;
      for (const std::string_view name : known) isKnown = isKnown || key == name;
      if (!isKnown) Problem(FieldPath(path, key), "неизвестное поле");
    }
  }

  // The pointer leads into the document and holds only while that is alive and unchanged. It is
  // null only for an absent key; a JSON null is a present value and goes on to fail the caller's
  // type check.
  const Json* Field(const Json& object, const std::string& path, std::string_view key, bool required = true) {
    const auto it = object.find(std::string(key));
    if (it == object.end()) {
      if (required) Problem(FieldPath(path, key), "нет обязательного поля");
      return nullptr;
    }
    return &*it;
  }

  // An empty result means absent or of the wrong type, and the problem is already recorded in both
  // cases, so the caller only has to skip the assignment.
  std::optional<bool> Bool(const Json& object, const std::string& path, std::string_view key) {
    const Json* value = Field(object, path, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_boolean()) {
      Problem(FieldPath(path, key), "ожидается логическое значение (true или false)");
      return std::nullopt;
    }
    return value->get<bool>();
  }

  std::optional<std::int32_t> Integer(const Json& object, const std::string& path, std::string_view key) {
    const Json* value = Field(object, path, key);
    if (value == nullptr) return std::nullopt;
    // A number written with a fraction or exponent, such as 1.0, is a floating-point value to the
    // parser and is refused here.
    if (!value->is_number_integer()) {
      Problem(FieldPath(path, key), "ожидается целое число");
      return std::nullopt;
    }
    // The parser keeps nonnegative integers as unsigned 64-bit values, so these are compared in
    // that type. Read as signed, 18446744073709551615 would turn into -1 and pass the range test;
    // compared as unsigned, it exceeds 2147483647 and is refused.
    const bool fits = value->is_number_unsigned()
                          ? value->get<std::uint64_t>() <= std::numeric_limits<std::int32_t>::max()
                          : value->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                                value->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) {
      Problem(FieldPath(path, key), "число не умещается в 32-битное целое со знаком");
      return std::nullopt;
    }
    return static_cast<std::int32_t>(value->get<std::int64_t>());
  }

  // A text field in code page 1251, checked as the window checks its fields.
  std::optional<std::string> Text(const Json& object, const std::string& path, std::string_view key,
                                  std::string_view caption, bool required = true) {
    const Json* value = Field(object, path, key, required);
    if (value == nullptr) return std::nullopt;
    return TextOf(*value, FieldPath(path, key), caption);
  }

  // Separate from Text because an array element has no key: ReadReports calls it with the
  // element's own path.
  std::optional<std::string> TextOf(const Json& value, const std::string& path, std::string_view caption) {
    if (!value.is_string()) {
      Problem(path, "ожидается строка");
      return std::nullopt;
    }
    // FieldText reports a character outside the code page by throwing. Catching it here makes it
    // one more problem in the list, and the rest of the document is still read.
    try {
      return FieldText(value.get_ref<const std::string&>(), caption);
    } catch (const AppError& error) {
      Problem(path, error.Message());
      return std::nullopt;
    }
  }

  static std::string FieldPath(const std::string& path, std::string_view key) { return path + "." + std::string(key); }
  static std::string ItemPath(const std::string& path, std::size_t index) {
    return path + "[" + std::to_string(index) + "]";
  }

 private:
  std::vector<DocumentProblem>& problems_;
};

// Builds the document as nlohmann's own parser does, and finds the keys that repeat within one
// object, which that parser would let the last of them win silently.
class CheckingParser : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  // The true lets the base class throw on malformed text; ReadImportDocument relies on that
  // parse_error to tell bad JSON from bad content.
  CheckingParser(Json& document, DocumentReader& reader) : Base(document, true), reader_(reader) {}

  // In this and the other scalar handlers Value moves the array position first, then the base
  // class stores the value. Value returns true, so the && only fixes the order; a false result
  // would stop the parse.
  bool null() { return Value() && Base::null(); }
  bool boolean(bool value) { return Value() && Base::boolean(value); }
  bool number_integer(number_integer_t value) { return Value() && Base::number_integer(value); }
  bool number_unsigned(number_unsigned_t value) { return Value() && Base::number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) { return Value() && Base::number_float(value, text); }
  bool string(string_t& value) { return Value() && Base::string(value); }
  bool binary(binary_t& value) { return Value() && Base::binary(value); }
  bool start_object(std::size_t elements) {
    // Must run before the push: the new object is itself an element of the enclosing array, and
    // after the push Value would look at the object's own frame instead.
    Value();
    frames_.push_back({false, {}, {}, 0, false});
    return Base::start_object(elements);
  }
  bool start_array(std::size_t elements) {
    Value();
    frames_.push_back({true, {}, {}, 0, false});
    return Base::start_array(elements);
  }
  bool end_object() {
    // Starts and ends come in pairs from the parser, so the frames match the containers open at
    // that moment.
    frames_.pop_back();
    return Base::end_object();
  }
  bool end_array() {
    frames_.pop_back();
    return Base::end_array();
  }
  bool key(string_t& name) {
    Frame& frame = frames_.back();
    // Set before the check, because PathHere takes the last step of the path from it.
    frame.key = name;
    if (std::find(frame.keys.begin(), frame.keys.end(), name) != frame.keys.end()) {
      reader_.Problem(PathHere(), "поле повторяется");
    } else {
      // A name is stored once, so a third occurrence is reported again. The base class still
      // receives the repeated key and the later value replaces the earlier one, but
      // ReadImportDocument does not go on to read such a tree.
      frame.keys.push_back(name);
    }
    return Base::key(name);
  }

 private:
  // One open container. An object uses key and keys, an array uses index and started. The two
  // push_back calls fill the members by position, so their order here matters.
  struct Frame {
    bool isArray;
    std::string key;
    std::vector<std::string> keys;  // objects here have few fields
    std::size_t index;
    bool started;
  };

  // A value begins: in an array, it is the next element.
  bool Value() {
    if (!frames_.empty() && frames_.back().isArray) {
      Frame& frame = frames_.back();
      // The first element only sets the flag and keeps index 0; the second moves it to 1. Without
      // the flag the first element would be numbered 1.
      if (frame.started) ++frame.index;
      frame.started = true;
    }
    return true;
  }

  // Joins one step for each open container. For a name repeated in the second account the frames
  // are an object at "users", an array at index 1 and an object at "name", which gives
  // "$.users[1].name".
  std::string PathHere() const {
    std::string path = "$";
    for (const Frame& frame : frames_) {
      path += frame.isArray ? DocumentReader::ItemPath("", frame.index) : DocumentReader::FieldPath("", frame.key);
    }
    return path;
  }

  DocumentReader& reader_;
  std::vector<Frame> frames_;
};

// A field that is missing or refused leaves the value already in settings, so the remaining fields
// are still checked.
void ReadSettings(DocumentReader& reader, const Json& json, GeneralSettings& settings) {
  const std::string path = "$.settings";
  if (!reader.IsObject(json, path)) return;
  reader.NoUnknownFields(json, path,
                         {"RegRequest", "SvodnRep", "ComputerName", "PeriodAllSmena", "ServerTCPPort",
                          "ClientTCPPort", "UseDCOM", "ClientTab"});
  if (auto v = reader.Bool(json, path, "RegRequest")) settings.RegRequest = *v;
  if (auto v = reader.Bool(json, path, "SvodnRep")) settings.SvodnRep = *v;
  // Read without Text because this field has its own messages for a length or a character that is
  // refused.
  if (const Json* name = reader.Field(json, path, "ComputerName")) {
    if (!name->is_string()) {
      reader.Problem(path + ".ComputerName", "ожидается строка");
    } else if (name->get_ref<const std::string&>().size() > 4 * MaxFieldBytes) {
      // A character takes at most four bytes in UTF-8, so a text longer than four times the limit
      // has more characters than the limit allows and is refused without being converted.
      reader.Problem(path + ".ComputerName", FieldTooLongMessage("ComputerName"));
    } else if (auto text = cp1251::FromUtf8(name->get_ref<const std::string&>())) {
      // The exact limit applies to the converted text, where a character is one byte.
      if (text->size() > MaxFieldBytes) {
        reader.Problem(path + ".ComputerName", FieldTooLongMessage("ComputerName"));
      } else {
        settings.ComputerName = std::move(*text);
      }
    } else {
      reader.Problem(path + ".ComputerName", ComputerNameOutsideCodePageMessage());
    }
  }
  if (auto v = reader.Integer(json, path, "PeriodAllSmena")) {
    if (*v < -1 || *v > 1) {
      reader.Problem(path + ".PeriodAllSmena", "ожидается -1, 0 или 1");
    } else {
      settings.PeriodAllSmena = *v;
    }
  }
  if (auto v = reader.Integer(json, path, "ServerTCPPort")) settings.ServerTCPPort = *v;
  if (auto v = reader.Integer(json, path, "ClientTCPPort")) settings.ClientTCPPort = *v;
  if (auto v = reader.Bool(json, path, "UseDCOM")) settings.UseDCOM = *v;
  if (auto v = reader.Bool(json, path, "ClientTab")) settings.ClientTab = *v;
}

std::optional<std::string> ReadAddresses(DocumentReader& reader, const Json& json, const std::string& path) {
  if (!reader.IsObject(json, path)) return std::nullopt;
  reader.NoUnknownFields(json, path, {"mode", "entries"});
  AddressList list;
  // Cleared by a fault after which reading can still go on, so a wrong mode does not hide faults
  // in the entries. Nothing is returned once it is cleared.
  bool ok = true;
  if (const Json* mode = reader.Field(json, path, "mode")) {
    if (mode->is_string() && (*mode == "allow" || *mode == "deny")) {
      list.deny = *mode == "deny";
    } else {
      reader.Problem(path + ".mode", "ожидается \"allow\" или \"deny\"");
      ok = false;
    }
  } else {
    ok = false;
  }
  const Json* entries = reader.Field(json, path, "entries");
  // Without entries there is nothing further to check, and Field has already recorded the problem.
  if (entries == nullptr) return std::nullopt;
  const std::string entriesPath = path + ".entries";
  if (!entries->is_array()) {
    reader.Problem(entriesPath, "ожидается массив");
    return std::nullopt;
  }
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const std::string entryPath = DocumentReader::ItemPath(entriesPath, i);
    const Json& entry = (*entries)[i];
    if (!reader.IsObject(entry, entryPath)) {
      ok = false;
      continue;
    }
    reader.NoUnknownFields(entry, entryPath, {"pattern", "description"});
    const auto pattern = reader.Text(entry, entryPath, "pattern", AddrListCaption());
    const auto description = reader.Text(entry, entryPath, "description", AddrListCaption(), false);
    // An absent description and a faulty one both come back empty. Asking whether the key is
    // present tells them apart: the first is allowed and becomes an empty text, the second drops
    // the entry.
    if (!pattern || (!description && entry.contains("description"))) {
      ok = false;
      continue;
    }
    try {
      AddEntry(list.rows, *pattern, description.value_or(""));
    } catch (const AppError& error) {
      // The refusal is filed under the entry rather than one of its fields, since AddEntry judges
      // the pattern and description together with the rows before them.
      reader.Problem(entryPath, error.Message());
      ok = false;
    }
  }
  // A list that lost an entry would allow or deny other addresses than the document says, so it is
  // not returned.
  if (!ok) return std::nullopt;
  return CollectAddrList(list);
}

std::optional<std::string> ReadReports(DocumentReader& reader, const Json& json, const std::string& path) {
  if (json == "all") return std::string();
  if (json == "none") return std::string("NoAccess");
  if (!json.is_array()) {
    reader.Problem(path, "ожидается \"all\", \"none\" или список идентификаторов отчетов");
    return std::nullopt;
  }
  std::vector<std::string> identifiers;
  bool ok = true;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const std::string itemPath = DocumentReader::ItemPath(path, i);
    const auto identifier = reader.TextOf(json[i], itemPath, "reports");
    if (!identifier) {
      ok = false;
      continue;
    }
    // Checked here one by one, although ReportsTextOfIdentifiers checks as well: that function
    // throws at the first unknown identifier and knows no path, while this loop reports all of
    // them with their positions.
    if (std::find(reader.catalogue.begin(), reader.catalogue.end(), *identifier) == reader.catalogue.end()) {
      reader.Problem(itemPath, UnknownReportMessage(*identifier));
      ok = false;
    } else {
      identifiers.push_back(*identifier);
    }
  }
  if (!ok) return std::nullopt;
  // Only identifiers found in this same catalogue get here, and passing it on avoids building it
  // again for each account.
  return ReportsTextOfIdentifiers(identifiers, &reader.catalogue);
}

// Accepts an even number of hexadecimal digits in either case: "1aF0" passes and "1aF" fails. The
// empty text passes too.
bool IsPasswordText(std::string_view text) {
  if (text.size() % 2 != 0) return false;
  for (const char c : text) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    if (!hex) return false;
  }
  return true;
}

// Adds the account only when all its parts were read without fault; otherwise the list stays as it
// was and the reasons are among the problems.
void ReadUser(DocumentReader& reader, const Json& json, const std::string& path, TUserListClass& users,
              std::vector<std::pair<int, std::string>>& withoutPassword) {
  if (!reader.IsObject(json, path)) return;
  reader.NoUnknownFields(json, path,
                         {"name", "full_name", "role", "enabled", "password_text", "password", "addresses", "reports"});
  bool ok = true;
  const auto name = reader.Text(json, path, "name", UserNameCaption());
  if (name) {
    // The editor's checks of a name; another account's name is looked up among those so far.
    TUserEditorFields fields;
    fields.UserName = *name;
    try {
      // Checked against an empty list, so this call looks at the name alone. The set on the next
      // line finds repeats, and it also remembers names of accounts that were refused for other
      // fields, which the list of users would not show.
      CheckEditedUser(TUserListClass(), emAdd, -1, fields);
      // Compared in capitals, so "Ivan" after "IVAN" is refused as a duplicate.
      if (!reader.names.insert(AnsiUpperCase(*name)).second) throw AppError(DuplicateUserMessage(*name));
    } catch (const AppError& error) {
      reader.Problem(path + ".name", error.Message());
      ok = false;
    }
  }
  const auto fullName = reader.Text(json, path, "full_name", FullNameCaption());
  const auto role = reader.Integer(json, path, "role");
  const auto enabled = reader.Bool(json, path, "enabled");
  // The password: enciphered as exported, in the clear, or neither (the stored one is kept).
  std::optional<std::string> password;
  // An empty password value can mean that none was given, which is allowed, or that the one given
  // was faulty. This flag marks the second case.
  bool passwordOk = true;
  if (const Json* text = reader.Field(json, path, "password_text", false)) {
    if (text->is_string() && IsPasswordText(text->get_ref<const std::string&>())) {
      // Decoding needs the account name, so it waits for a nonempty one. Without it the password
      // stays unset, and the account is turned away further down.
      if (name && !name->empty()) password = DecodePassword(*name, text->get_ref<const std::string&>());
    } else {
      reader.Problem(path + ".password_text",
                     "ожидается текст пароля из экспорта: пары шестнадцатеричных цифр");
      passwordOk = false;
    }
  }
  if (json.contains("password")) {
    password = reader.Text(json, path, "password", PasswordCaption());
    passwordOk = passwordOk && password.has_value();
    // Both fields together are refused even if they stand for the same password; the value read
    // last is not used, since the flag stops the account.
    if (json.contains("password_text")) {
      reader.Problem(path + ".password", "укажите пароль одним полем: password_text или password");
      passwordOk = false;
    }
  }
  std::optional<std::string> addresses;
  if (const Json* value = reader.Field(json, path, "addresses")) addresses = ReadAddresses(reader, *value, path + ".addresses");
  std::optional<std::string> reports;
  if (const Json* value = reader.Field(json, path, "reports")) reports = ReadReports(reader, *value, path + ".reports");

  if (!ok || !name || name->empty() || !fullName || !role || !enabled || !passwordOk || !addresses || !reports) {
    return;
  }
  const int index = users.AddUser(*name, *role, password.value_or(""), *addresses, *fullName, *reports, *enabled);
  // Tells the caller which accounts were added with an empty password only because the document
  // gave none. A document with "password": "" does give one, so that account is not listed.
  if (!password) withoutPassword.emplace_back(index, path);
}

}  // namespace

Json ShowUser(const TUserItem& user) { return UserJson(user, CatalogueReportIdentifiers(), false); }

// For display only: it has no version and carries password_set, and ReadImportDocument would
// refuse it on both counts.
Json ShowDocument(const GeneralSettings& settings, const TUserListClass& users) {
  Json json = Document(settings, users, false);
  json.erase("format_version");
  return json;
}

std::string ExportDocument(const GeneralSettings& settings, const TUserListClass& users, bool withPasswords) {
  // Built with the password text even when that is not wanted, because the other form writes
  // password_set, an unknown field to the reader. Removing password_text afterwards leaves a
  // document that can be imported, with its accounts reported as having no password.
  Json document = Document(settings, users, true);
  if (!withPasswords) {
    for (Json& user : document["users"]) user.erase("password_text");
  }
  return document.dump(2) + "\n";
}

ImportedConfiguration ReadImportDocument(std::string_view text) {
  ImportedConfiguration result;
  // Writes straight into the result's problem list, so problems found while parsing and while
  // reading the tree end up together in document order of the checks.
  DocumentReader reader(result.problems);
  Json json;
  try {
    CheckingParser parser(json, reader);
    Json::sax_parse(text.begin(), text.end(), &parser);
  } catch (const nlohmann::json::parse_error& error) {
    // Repeated keys may have been recorded before the syntax error was met. They are dropped, so
    // malformed text yields exactly one problem.
    result.problems.clear();
    reader.Problem("$", Ansi("документ не является правильным JSON (байт ") + std::to_string(error.byte) +
                            "): " + cp1251::FromUtf8(error.what()).value_or("parse error"));
    return result;
  }
  // With a repeated key the tree holds only the last of its values, so checking further would
  // judge a document that differs from the text given.
  if (!result.problems.empty()) return result;
  if (!reader.IsObject(json, "$")) return result;
  reader.NoUnknownFields(json, "$", {"format_version", "settings", "users"});
  if (const Json* version = reader.Field(json, "$", "format_version")) {
    // Another version ends the reading at once, because its fields cannot be judged by this
    // version's rules. A missing version is only recorded, and the rest is still checked.
    if (!version->is_number_integer() || *version != ConfigFormatVersion) {
      reader.Problem("$.format_version", Ansi("неподдерживаемая версия формата ") +
                                             cp1251::FromUtf8(version->dump()).value_or("?") +
                                             Ansi(": программа читает версию ") +
                                             std::to_string(ConfigFormatVersion));
      return result;
    }
  }
  if (const Json* settings = reader.Field(json, "$", "settings")) ReadSettings(reader, *settings, result.settings);
  if (const Json* users = reader.Field(json, "$", "users")) {
    if (!users->is_array()) {
      reader.Problem("$.users", "ожидается массив");
    } else {
      for (std::size_t i = 0; i < users->size(); ++i) {
        ReadUser(reader, (*users)[i], DocumentReader::ItemPath("$.users", i), *result.users, result.withoutPassword);
      }
      // Looks among the accounts that were added, so an Administrator entry refused for a fault of
      // its own brings this problem as well.
      if (result.users->FindUser(AdministratorName) == nullptr) {
        reader.Problem("$.users",
                       "нет учетной записи Administrator: без нее вход в программу был бы открыт с пустым паролем");
      }
    }
  }
  return result;
}
