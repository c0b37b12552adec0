#include "ConfigDocumentReader.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/Utf8.h"
#include "document/ConfigDocument.h"
#include "model/AccountRules.h"
#include "model/AddressList.h"
#include "model/PasswordCipher.h"
#include "model/ReportAccess.h"
#include "model/SettingRules.h"
#include "model/StoreLimits.h"
#include "model/UserEditor.h"

namespace {

// The document as read: objects keep their keys sorted (a look-up is logarithmic, whatever the
// number of keys); the order of fields carries no meaning here.
using Value = nlohmann::json;

std::string FieldPath(const std::string& path, std::string_view key) { return path + "." + std::string(key); }
std::string ItemPath(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }

// ---- the text and its syntax ----

// A fault that ends the reading of the document's syntax where it is found.
struct SyntaxStop {
  std::string path;
  std::string message;
};

// Builds the document's value from the parser's events (the JSON library's SAX interface: its
// parser with a callback rescans the open array after every object, which costs the square of
// the accounts), and follows it through the document: the path of the value at hand, the keys of
// each open object (a repeated key is a fault: the value would let the last one win silently),
// and the document's limits. One frame per open object or array.
class DocumentBuilder {
 public:
  DocumentBuilder(std::vector<DocumentProblem>& problems, std::size_t textSize)
      : problems_(problems), textSize_(textSize) {}

  // The events of nlohmann::json::sax_parse; each returns whether to go on.
  bool null() { return Scalar(nullptr); }
  bool boolean(bool value) { return Scalar(value); }
  bool number_integer(Value::number_integer_t value) { return Scalar(value); }
  bool number_unsigned(Value::number_unsigned_t value) { return Scalar(value); }
  bool number_float(Value::number_float_t value, const std::string& /*text*/) { return Scalar(value); }
  bool string(std::string& value) { return Scalar(std::move(value)); }
  bool binary(Value::binary_t& value) { return Scalar(std::move(value)); }
  bool start_object(std::size_t /*elements*/) { return Open(false); }
  bool start_array(std::size_t /*elements*/) { return Open(true); }
  bool key(std::string& key) {
    Frame& frame = frames_.back();
    frame.key = key;
    if (!frame.keys.insert(key).second) problems_.push_back({Path(), Ansi("поле повторяется")});
    frame.slot = &(*frame.container)[key];
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const nlohmann::json::exception& error) {
    if (const auto* syntax = dynamic_cast<const nlohmann::json::parse_error*>(&error)) {
      // The parser's own text is English; only what it expected is taken from it.
      const bool ended = syntax->byte >= textSize_;
      const bool after = std::string_view(syntax->what()).find("expected end of input") != std::string_view::npos;
      problems_.push_back({"$", Ansi("документ не является правильным JSON (байт ") + std::to_string(syntax->byte) +
                                    Ansi(ended   ? "): документ оборвался"
                                         : after ? "): лишние байты после конца документа"
                                                 : "): ошибка синтаксиса")});
    } else {
      // A number beyond the range of a double (the only other fault the parser reports).
      if (!frames_.empty() && frames_.back().isArray && frames_.back().started) ++frames_.back().index;
      problems_.push_back({Path(), Ansi("число вне допустимого диапазона")});
    }
    return false;
  }

  Value Take() { return std::move(root_); }

 private:
  struct Frame {
    bool isArray;
    Value* container;
    std::string key;
    Value* slot;  // the object's value of `key`
    std::size_t index;
    bool started;
    std::unordered_set<std::string> keys;
  };

  // The path of the value at hand, or, in an array, of the element being read.
  std::string Path() const {
    std::string path = "$";
    for (const Frame& frame : frames_) path += frame.isArray ? ItemPath("", frame.index) : FieldPath("", frame.key);
    return path;
  }

  // Counts a value that begins and puts it in its place: the root, the end of the open array or
  // the open object's value of its key.
  Value* Place(Value value) {
    if (++values_ > MaxDocumentValues) {
      throw SyntaxStop{"$", Ansi("в документе больше ") + std::to_string(MaxDocumentValues) + Ansi(" значений")};
    }
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (!frame.isArray) {
      *frame.slot = std::move(value);
      return frame.slot;
    }
    if (frame.started) ++frame.index;
    frame.started = true;
    if (frames_.size() == 2 && !frames_[0].isArray && frames_[0].key == "users" && frame.index >= MaxAccounts) {
      throw SyntaxStop{"$.users", Ansi("учетных записей больше ") + std::to_string(MaxAccounts) +
                                      Ansi(": столько хранилище не примет")};
    }
    frame.container->push_back(std::move(value));
    return &frame.container->back();
  }

  bool Scalar(Value value) {
    Place(std::move(value));
    return true;
  }

  bool Open(bool isArray) {
    Value* container = Place(isArray ? Value::array() : Value::object());
    if (frames_.size() + 1 > MaxDocumentDepth) {
      throw SyntaxStop{Path(), Ansi("значения вложены глубже ") + std::to_string(MaxDocumentDepth) + Ansi(" уровней")};
    }
    frames_.push_back(Frame{isArray, container, {}, nullptr, 0, false, {}});
    return true;
  }

  bool Close() {
    frames_.pop_back();
    return true;
  }

  std::vector<DocumentProblem>& problems_;
  const std::size_t textSize_;
  Value root_;
  std::vector<Frame> frames_;
  std::size_t values_ = 0;
};

// The document's value, or nothing with the fault that stopped its reading among the problems.
std::optional<Value> ParseDocument(std::string_view text, std::vector<DocumentProblem>& problems) {
  if (text.size() > MaxDocumentBytes) {
    problems.push_back({"$", Ansi("документ больше ") + std::to_string(MaxDocumentBytes) + Ansi(" байт")});
    return std::nullopt;
  }
  if (const auto at = utf8::FirstInvalidByte(text)) {
    problems.push_back(
        {"$", Ansi("файл не в кодировке UTF-8 (байт ") + std::to_string(*at) + Ansi("): сохраните документ в UTF-8")});
    return std::nullopt;
  }
  // The parser takes a NUL byte for the end of its input and would not read what follows.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    problems.push_back({"$", Ansi("знак NUL в документе (байт ") + std::to_string(nul) +
                                 Ansi("): байты после конца документа не принимаются")});
    return std::nullopt;
  }
  DocumentBuilder builder(problems, text.size());
  try {
    if (Value::sax_parse(text.begin(), text.end(), &builder)) return builder.Take();
  } catch (const SyntaxStop& stop) {
    problems.push_back({stop.path, stop.message});
  }
  return std::nullopt;
}

// ---- the fields ----

// The checks of an import document, gathering every problem with its path.
class DocumentReader {
 public:
  DocumentReader(std::vector<DocumentProblem>& problems, const TUserListClass* stored)
      : catalogue(CatalogueReportIdentifiers()), current(stored), problems_(problems) {
    if (current == nullptr) return;
    storedByName_.reserve(current->Items.size());
    for (const auto& user : current->Items) storedByName_.emplace(user->UserName, user.get());
  }

  const std::vector<std::string> catalogue;
  const TUserListClass* const current;
  // The account names so far, in capitals: a name must not repeat in any letter case.
  std::unordered_set<std::string> names;

  void Problem(const std::string& path, std::string message) { problems_.push_back({path, std::move(message)}); }
  void Problem(const std::string& path, const char* utf8Message) { Problem(path, Ansi(utf8Message)); }

  // Runs a check that raises AppError; its message becomes the problem at the path.
  template <typename Check>
  bool Checked(const std::string& path, Check check) {
    try {
      check();
      return true;
    } catch (const AppError& error) {
      Problem(path, error.Message());
      return false;
    }
  }

  bool IsObject(const Value& json, const std::string& path) {
    if (json.is_object()) return true;
    Problem(path, "ожидается объект");
    return false;
  }

  // Reports fields that are not among the known ones.
  void NoUnknownFields(const Value& object, const std::string& path, std::initializer_list<std::string_view> known) {
    for (const auto& [key, value] : object.items()) {
      if (std::find(known.begin(), known.end(), key) == known.end()) Problem(FieldPath(path, key), "неизвестное поле");
    }
  }

  const Value* Field(const Value& object, const std::string& path, std::string_view key, bool required = true) {
    const auto it = object.find(std::string(key));
    if (it == object.end()) {
      if (required) Problem(FieldPath(path, key), "нет обязательного поля");
      return nullptr;
    }
    return &*it;
  }

  std::optional<bool> Bool(const Value& object, const std::string& path, std::string_view key) {
    const Value* value = Field(object, path, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_boolean()) {
      Problem(FieldPath(path, key), "ожидается логическое значение (true или false)");
      return std::nullopt;
    }
    return value->get<bool>();
  }

  std::optional<std::int32_t> Integer(const Value& object, const std::string& path, std::string_view key) {
    const Value* value = Field(object, path, key);
    if (value == nullptr) return std::nullopt;
    if (!value->is_number_integer()) {
      Problem(FieldPath(path, key), "ожидается целое число");
      return std::nullopt;
    }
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

  // A text field in code page 1251 that the store holds exactly as given.
  std::optional<std::string> Text(const Value& object, const std::string& path, std::string_view key,
                                  std::string_view caption, bool required = true) {
    const Value* value = Field(object, path, key, required);
    if (value == nullptr) return std::nullopt;
    return TextOf(*value, FieldPath(path, key), caption);
  }

  std::optional<std::string> TextOf(const Value& value, const std::string& path, std::string_view caption) {
    if (!value.is_string()) {
      Problem(path, "ожидается строка");
      return std::nullopt;
    }
    std::optional<std::string> text;
    Checked(path, [&] {
      std::string ansi = FieldText(value.get_ref<const std::string&>(), caption);
      CheckStoredText(ansi, caption);
      text = std::move(ansi);
    });
    return text;
  }

  // The account of that name (exactly; the first one) as stored now; null when there is none or
  // nothing is known.
  const TUserItem* Stored(std::string_view name) const {
    const auto found = storedByName_.find(name);
    return found == storedByName_.end() ? nullptr : found->second;
  }
  const TUserItem* StoredAdministrator() const {
    if (current == nullptr) return nullptr;
    const TUserItem* found = nullptr;
    for (const auto& user : current->Items) {
      if (IsAdministrator(user->UserName)) found = user.get();
    }
    return found;
  }

 private:
  std::vector<DocumentProblem>& problems_;
  // The stored accounts by their names, each the first account of its name.
  std::unordered_map<std::string_view, const TUserItem*> storedByName_;
};

void ReadSettings(DocumentReader& reader, const Value& json, GeneralSettings& settings) {
  const std::string path = "$.settings";
  if (!reader.IsObject(json, path)) return;
  reader.NoUnknownFields(json, path,
                         {"RegRequest", "SvodnRep", "ComputerName", "PeriodAllSmena", "ServerTCPPort", "ClientTCPPort",
                          "UseDCOM", "ClientTab"});
  if (auto v = reader.Bool(json, path, "RegRequest")) settings.RegRequest = *v;
  if (auto v = reader.Bool(json, path, "SvodnRep")) settings.SvodnRep = *v;
  if (const Value* name = reader.Field(json, path, "ComputerName")) {
    if (!name->is_string()) {
      reader.Problem(path + ".ComputerName", "ожидается строка");
    } else if (auto text = cp1251::FromUtf8(name->get_ref<const std::string&>())) {
      settings.ComputerName = std::move(*text);
    } else {
      reader.Problem(path + ".ComputerName", ComputerNameOutsideCodePageMessage());
    }
  }
  if (auto v = reader.Integer(json, path, "PeriodAllSmena")) settings.PeriodAllSmena = *v;
  if (auto v = reader.Integer(json, path, "ServerTCPPort")) settings.ServerTCPPort = *v;
  if (auto v = reader.Integer(json, path, "ClientTCPPort")) settings.ClientTCPPort = *v;
  if (auto v = reader.Bool(json, path, "UseDCOM")) settings.UseDCOM = *v;
  if (auto v = reader.Bool(json, path, "ClientTab")) settings.ClientTab = *v;
  for (const SettingProblem& problem : SettingsProblems(settings)) {
    reader.Problem(FieldPath(path, problem.name), problem.message);
  }
}

// An entry as the address list editor composes it. An entry without a pattern, which the editor
// keeps in a stored list (an empty row, or a description alone), is taken as the row it stands
// for, its description under the editor's rules.
void AddImportedEntry(std::vector<std::string>& rows, const std::string& pattern, const std::string& description) {
  if (!pattern.empty()) {
    AddEntry(rows, pattern, description);
    return;
  }
  ValidateEntry("0", description);
  rows.push_back(MakeEntry(pattern, description));
}

std::optional<std::string> ReadAddresses(DocumentReader& reader, const Value& json, const std::string& path) {
  if (!reader.IsObject(json, path)) return std::nullopt;
  reader.NoUnknownFields(json, path, {"mode", "entries"});
  AddressList list;
  bool ok = true;
  if (const Value* mode = reader.Field(json, path, "mode")) {
    if (mode->is_string() && (*mode == "allow" || *mode == "deny")) {
      list.deny = *mode == "deny";
    } else {
      reader.Problem(path + ".mode", "ожидается \"allow\" или \"deny\"");
      ok = false;
    }
  } else {
    ok = false;
  }
  const Value* entries = reader.Field(json, path, "entries");
  if (entries == nullptr) return std::nullopt;
  const std::string entriesPath = path + ".entries";
  if (!entries->is_array()) {
    reader.Problem(entriesPath, "ожидается массив");
    return std::nullopt;
  }
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const std::string entryPath = ItemPath(entriesPath, i);
    const Value& entry = (*entries)[i];
    if (!reader.IsObject(entry, entryPath)) {
      ok = false;
      continue;
    }
    reader.NoUnknownFields(entry, entryPath, {"pattern", "description"});
    const auto pattern = reader.Text(entry, entryPath, "pattern", AddrListCaption());
    const auto description = reader.Text(entry, entryPath, "description", AddrListCaption(), false);
    if (!pattern || (!description && entry.contains("description"))) {
      ok = false;
      continue;
    }
    ok = reader.Checked(entryPath, [&] { AddImportedEntry(list.rows, *pattern, description.value_or("")); }) && ok;
  }
  if (!ok) return std::nullopt;
  std::string text = CollectAddrList(list);
  // The stored text must read back as these entries: an empty entry at either end would be lost.
  const AddressList back = LoadAddrList(text);
  if (back.rows != list.rows || (!list.rows.empty() && back.deny != list.deny)) {
    reader.Problem(entriesPath, "пустая запись в начале или в конце списка не сохранилась бы");
    return std::nullopt;
  }
  return text;
}

std::optional<std::string> ReadReports(DocumentReader& reader, const Value& json, const std::string& path) {
  if (json == "all") return std::string();
  if (json == "none") return std::string("NoAccess");
  if (!json.is_array()) {
    reader.Problem(path, "ожидается \"all\", \"none\" или список идентификаторов отчетов");
    return std::nullopt;
  }
  std::set<std::string> identifiers;
  bool ok = true;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const std::string itemPath = ItemPath(path, i);
    const auto identifier = reader.TextOf(json[i], itemPath, "reports");
    if (identifier && reader.Checked(itemPath, [&] { CheckReportIdentifier(*identifier, reader.catalogue); })) {
      identifiers.insert(*identifier);
    } else {
      ok = false;
    }
  }
  if (!ok) return std::nullopt;
  return ReportAccessTextOf(identifiers, reader.catalogue);
}

bool IsPasswordText(std::string_view text) {
  if (text.size() % 2 != 0) return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); });
}

// One account: each field read and checked in its own step; the account is taken only when every
// field is right.
void ReadUser(DocumentReader& reader, const Value& json, const std::string& path, TUserListClass& users,
              std::vector<std::pair<int, std::string>>& withoutPassword) {
  if (!reader.IsObject(json, path)) return;
  reader.NoUnknownFields(json, path,
                         {"name", "full_name", "role", "enabled", "password_text", "password", "addresses", "reports"});
  TUserItem user;
  bool ok = true;
  const auto take = [&ok](auto&& value, auto& into) {
    if (value) {
      into = std::move(*value);
    } else {
      ok = false;
    }
  };

  // name: the rules of every user name, unique in any letter case
  if (const auto name = reader.Text(json, path, "name", UserNameCaption())) {
    ok = reader.Checked(path + ".name", [&] {
      CheckUserName(*name);
      if (!reader.names.insert(AnsiUpperCase(*name)).second) {
        throw AppError(DuplicateUserMessage(*name));
      }
    }) && ok;
    user.UserName = *name;
  } else {
    ok = false;
  }
  take(reader.Text(json, path, "full_name", FullNameCaption()), user.FullName);
  take(reader.Integer(json, path, "role"), user.UserType);
  take(reader.Bool(json, path, "enabled"), user.Enabled);

  // The password: as the store holds it ("password_text", enciphered as exported), in the clear
  // ("password"), or neither, when the account keeps its stored one. A password other than the
  // account's stored one is a new password and keeps the rules of one.
  std::optional<std::string> password;
  std::string passwordPath = path + ".password_text";
  if (const Value* text = reader.Field(json, path, "password_text", false)) {
    if (text->is_string() && IsPasswordText(text->get_ref<const std::string&>())) {
      if (!user.UserName.empty()) password = DecodePassword(user.UserName, text->get_ref<const std::string&>());
    } else {
      reader.Problem(passwordPath, "ожидается текст пароля из экспорта: пары шестнадцатеричных цифр");
      ok = false;
    }
  }
  if (json.contains("password")) {
    passwordPath = path + ".password";
    if (json.contains("password_text")) {
      reader.Problem(passwordPath, "укажите пароль одним полем: password_text или password");
      ok = false;
    } else if (auto clear = reader.Text(json, path, "password", PasswordCaption())) {
      password = std::move(*clear);
    } else {
      ok = false;
    }
  }
  if (password && ok) {
    user.Password = std::move(*password);
    const TUserItem* stored = reader.Stored(user.UserName);
    if (stored == nullptr || stored->Password != user.Password) {
      if (!reader.Checked(passwordPath, [&] { CheckNewPassword(user.UserName, user.Password); })) ok = false;
    }
  }
  const bool givesPassword = json.contains("password_text") || json.contains("password");

  if (const Value* value = reader.Field(json, path, "addresses")) {
    take(ReadAddresses(reader, *value, path + ".addresses"), user.AddrList);
  } else {
    ok = false;
  }
  if (const Value* value = reader.Field(json, path, "reports")) {
    take(ReadReports(reader, *value, path + ".reports"), user.Reports);
  } else {
    ok = false;
  }

  // The Administrator keeps its name and role, as on the users page.
  if (ok && IsAdministrator(user.UserName)) {
    if (const TUserItem* administrator = reader.StoredAdministrator()) {
      ok = reader.Checked(path, [&] { CheckAdministratorKept(*administrator, user.UserName, user.UserType); });
    }
  }
  if (!ok) return;
  const int index = users.AddUser(std::move(user));
  if (!givesPassword) withoutPassword.emplace_back(index, path);
}

}  // namespace

std::string ReadDocumentText(std::istream& in) {
  std::string text;
  char buffer[65536];
  while (text.size() <= MaxDocumentBytes && in.read(buffer, sizeof buffer).gcount() > 0) {
    text.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return text;
}

ImportedConfiguration ReadImportDocument(std::string_view text, const TUserListClass* current) {
  ImportedConfiguration result;
  const std::optional<Value> document = ParseDocument(text, result.problems);
  if (!document) return result;
  const Value& json = *document;
  DocumentReader reader(result.problems, current);
  if (!reader.IsObject(json, "$")) return result;
  reader.NoUnknownFields(json, "$", {"format_version", "settings", "users"});
  if (const Value* version = reader.Field(json, "$", "format_version")) {
    if (!version->is_number_integer() || *version != ConfigFormatVersion) {
      reader.Problem("$.format_version", Ansi("неподдерживаемая версия формата ") +
                                             cp1251::FromUtf8(version->dump()).value_or("?") +
                                             Ansi(": программа читает версию ") + std::to_string(ConfigFormatVersion));
      return result;
    }
  }
  if (const Value* settings = reader.Field(json, "$", "settings")) ReadSettings(reader, *settings, result.settings);
  if (const Value* users = reader.Field(json, "$", "users")) {
    if (!users->is_array()) {
      reader.Problem("$.users", "ожидается массив");
    } else {
      for (std::size_t i = 0; i < users->size(); ++i) {
        ReadUser(reader, (*users)[i], ItemPath("$.users", i), *result.users, result.withoutPassword);
      }
      if (!reader.names.contains(AnsiUpperCase(AdministratorName))) {
        reader.Problem("$.users",
                       "нет учетной записи Administrator: без нее вход в программу был бы открыт с пустым паролем");
      }
    }
  }
  return result;
}

namespace {

// An address list by what it means: its rows, and whether they are denied (only a list with rows
// denies anything).
bool SameAddresses(std::string_view a, std::string_view b) {
  if (a == b) return true;
  const AddressList x = LoadAddrList(a);
  const AddressList y = LoadAddrList(b);
  return x.rows == y.rows && (x.rows.empty() || x.deny == y.deny);
}

// A report access by what it opens: every report (not configured), or the reports it names.
bool SameReports(std::string_view a, std::string_view b, const std::vector<std::string>& catalogue) {
  if (a == b) return true;
  if (a.empty() || b.empty()) return false;
  return OpenReportIdentifiers(a, catalogue) == OpenReportIdentifiers(b, catalogue);
}

}  // namespace

bool SameAccounts(const TUserListClass& a, const TUserListClass& b) {
  const std::vector<std::string> catalogue = CatalogueReportIdentifiers();
  return std::equal(a.Items.begin(), a.Items.end(), b.Items.begin(), b.Items.end(), [&](const auto& x, const auto& y) {
    if (*x == *y) return true;
    // Otherwise the same account only where its address list or report access differ in form alone.
    if (!SameAddresses(x->AddrList, y->AddrList) || !SameReports(x->Reports, y->Reports, catalogue)) return false;
    TUserItem inTheFormOfX = *y;
    inTheFormOfX.AddrList = x->AddrList;
    inTheFormOfX.Reports = x->Reports;
    return *x == inTheFormOfX;
  });
}
