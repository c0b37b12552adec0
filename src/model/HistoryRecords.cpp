#include "HistoryRecords.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "model/HistoryFormat1.h"
#include "model/PasswordCipher.h"

namespace {

using Json = nlohmann::json;

constexpr std::uint32_t kFormat = 2;
// The deepest a record nests (an account in an entry in the list of an Undo is 4).
constexpr std::size_t kDeepest = 6;

// A record that does not have the form of its format.
struct Damaged {};

// ---- writing ----

Json Bytes(std::string_view text) { return Json::binary(std::vector<std::uint8_t>(text.begin(), text.end())); }

Json AccountRecord(const TUserItem& user) {
  return Json::array({Bytes(user.UserName), user.UserType, Bytes(EncodePassword(user.UserName, user.Password)),
                      Bytes(user.AddrList), Bytes(user.FullName), Bytes(user.Reports), user.Enabled});
}

Json SettingsRecord(const GeneralSettings& s) {
  return {{"RegRequest", s.RegRequest},
          {"SvodnRep", s.SvodnRep},
          {"ComputerName", Bytes(s.ComputerName)},
          {"PeriodAllSmena", s.PeriodAllSmena},
          {"ServerTCPPort", s.ServerTCPPort},
          {"ClientTCPPort", s.ClientTCPPort},
          {"UseDCOM", s.UseDCOM},
          {"ClientTab", s.ClientTab}};
}

std::string Cbor(const Json& record) {
  std::string bytes;
  Json::to_cbor(record, nlohmann::detail::output_adapter<char>(bytes));
  return bytes;
}

// ---- reading: every value checked for its kind ----

const Json& Field(const Json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end()) throw Damaged{};
  return *found;
}

const Json::array_t& List(const Json& value) {
  if (!value.is_array()) throw Damaged{};
  return value.get_ref<const Json::array_t&>();
}

std::string Text(const Json& value) {
  if (!value.is_binary()) throw Damaged{};
  const auto& bytes = value.get_binary();
  return std::string(bytes.begin(), bytes.end());
}

bool Flag(const Json& value) {
  if (!value.is_boolean()) throw Damaged{};
  return value.get<bool>();
}

template <typename Number>
Number Whole(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<Number>::max())) return static_cast<Number>(n);
  } else if (value.is_number_integer()) {
    const auto n = value.get<std::int64_t>();
    if (n >= static_cast<std::int64_t>(std::numeric_limits<Number>::min()) &&
        n <= static_cast<std::int64_t>(std::numeric_limits<Number>::max())) {
      return static_cast<Number>(n);
    }
  }
  throw Damaged{};
}

TUserItem AccountOf(const Json& record) {
  if (List(record).size() != 7) throw Damaged{};
  TUserItem user;
  user.UserName = Text(record[0]);
  user.UserType = Whole<std::int32_t>(record[1]);
  // The cipher needs the name: an account without one was never written by the program.
  if (user.UserName.empty()) throw Damaged{};
  user.Password = DecodePassword(user.UserName, Text(record[2]));
  user.AddrList = Text(record[3]);
  user.FullName = Text(record[4]);
  user.Reports = Text(record[5]);
  user.Enabled = Flag(record[6]);
  return user;
}

GeneralSettings SettingsOf(const Json& record) {
  GeneralSettings s;
  s.RegRequest = Flag(Field(record, "RegRequest"));
  s.SvodnRep = Flag(Field(record, "SvodnRep"));
  s.ComputerName = Text(Field(record, "ComputerName"));
  s.PeriodAllSmena = Whole<std::int32_t>(Field(record, "PeriodAllSmena"));
  s.ServerTCPPort = Whole<std::int32_t>(Field(record, "ServerTCPPort"));
  s.ClientTCPPort = Whole<std::int32_t>(Field(record, "ClientTCPPort"));
  s.UseDCOM = Flag(Field(record, "UseDCOM"));
  s.ClientTab = Flag(Field(record, "ClientTab"));
  return s;
}

// The library's CBOR reader descends one call for each level a value nests (binary_reader's
// get_cbor_array and get_cbor_object call parse_cbor_internal again) and sets no limit, so a
// value of nested arrays could use up the stack. Its own tree builder is put behind a handler
// that refuses a value nested deeper than any record.
class BoundedDepth {
 public:
  explicit BoundedDepth(Json& result) : builder_(result, false) {}
  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return builder_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return builder_.string(value); }
  bool binary(Json::binary_t& value) { return builder_.binary(value); }
  bool start_object(std::size_t size) { return Enter() && builder_.start_object(size); }
  bool key(Json::string_t& value) { return builder_.key(value); }
  bool end_object() { return Leave() && builder_.end_object(); }
  bool start_array(std::size_t size) { return Enter() && builder_.start_array(size); }
  bool end_array() { return Leave() && builder_.end_array(); }
  template <class Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return builder_.parse_error(position, token, error);
  }

 private:
  bool Enter() { return ++depth_ <= kDeepest; }
  bool Leave() { return depth_-- > 0; }
  nlohmann::detail::json_sax_dom_parser<Json> builder_;
  std::size_t depth_ = 0;
};

// The record of format 2 the bytes hold, whole: a map with its format.
Json Record(std::string_view bytes) {
  Json record;
  BoundedDepth handler(record);
  const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!Json::sax_parse(first, first + bytes.size(), &handler, Json::input_format_t::cbor) || !record.is_object() ||
      Whole<std::uint32_t>(Field(record, "format")) != kFormat) {
    throw Damaged{};
  }
  return record;
}

template <typename Result, typename Format1, typename Format2>
std::optional<Result> Decode(std::string_view bytes, Format1 format1, Format2 format2) {
  if (IsFormat1(bytes)) return format1(bytes);
  try {
    return format2(Record(bytes));
  } catch (const Damaged&) {
  } catch (const Json::exception&) {
    // The library's own refusals: a size beyond what it can hold, and the like.
  }
  return std::nullopt;
}

}  // namespace

std::string EncodeSummary(const RevisionSummary& summary) {
  Json settings = Json::array();
  for (const SettingChange& change : summary.settings) {
    settings.push_back(Json::array({Bytes(change.name), Bytes(change.before), Bytes(change.after)}));
  }
  return Cbor({{"format", kFormat},
               {"initial", summary.initial},
               {"added", summary.added},
               {"removed", summary.removed},
               {"changed", summary.changed},
               {"addedName", Bytes(summary.addedName)},
               {"removedName", Bytes(summary.removedName)},
               {"changedName", Bytes(summary.changedName)},
               {"settings", std::move(settings)},
               {"note", Bytes(summary.note)}});
}

std::string EncodeUndo(const RevisionUndo& undo) {
  Json accounts = Json::array();
  for (const AccountUndo& entry : undo.entries) {
    accounts.push_back(
        Json::array({Bytes(entry.fold), entry.index, entry.before ? AccountRecord(*entry.before) : Json()}));
  }
  Json order = Json::array();
  for (const std::string& name : undo.order) order.push_back(Bytes(name));
  return Cbor({{"format", kFormat},
               {"settings", SettingsRecord(undo.settings)},
               {"wholeList", undo.wholeList},
               {"accounts", std::move(accounts)},
               {"order", std::move(order)}});
}

std::optional<RevisionSummary> DecodeSummary(std::string_view bytes) {
  return Decode<RevisionSummary>(bytes, DecodeFormat1Summary, [](const Json& record) {
    RevisionSummary summary;
    summary.initial = Flag(Field(record, "initial"));
    summary.added = Whole<std::uint32_t>(Field(record, "added"));
    summary.removed = Whole<std::uint32_t>(Field(record, "removed"));
    summary.changed = Whole<std::uint32_t>(Field(record, "changed"));
    summary.addedName = Text(Field(record, "addedName"));
    summary.removedName = Text(Field(record, "removedName"));
    summary.changedName = Text(Field(record, "changedName"));
    for (const Json& change : List(Field(record, "settings"))) {
      if (List(change).size() != 3) throw Damaged{};
      summary.settings.push_back({Text(change[0]), Text(change[1]), Text(change[2])});
    }
    summary.note = Text(Field(record, "note"));
    return summary;
  });
}

std::optional<RevisionUndo> DecodeUndo(std::string_view bytes) {
  return Decode<RevisionUndo>(bytes, DecodeFormat1Undo, [](const Json& record) {
    RevisionUndo undo;
    undo.settings = SettingsOf(Field(record, "settings"));
    undo.wholeList = Flag(Field(record, "wholeList"));
    for (const Json& entry : List(Field(record, "accounts"))) {
      if (List(entry).size() != 3) throw Damaged{};
      AccountUndo account;
      account.fold = Text(entry[0]);
      account.index = Whole<std::int32_t>(entry[1]);
      if (!entry[2].is_null()) account.before = AccountOf(entry[2]);
      undo.entries.push_back(std::move(account));
    }
    for (const Json& name : List(Field(record, "order"))) undo.order.push_back(Text(name));
    return undo;
  });
}
