/*
 * Walks a Reader over a record's bytes field by field, so the order of the read calls is itself
 * the layout and must not be rearranged. A read that runs out makes the Reader fail for good; the
 * decoders then fill in defaults and carry on. What they built is handed out only if Whole() finds
 * at the end that no read failed and no byte is left over.
 */
#include "HistoryFormat1.h"

#include <cstdint>

#include "common/AppError.h"
#include "model/PasswordCipher.h"
#include "platform/Registry.h"

namespace {

constexpr std::uint32_t kFormat = 1;

// The bytes in order; nothing once they run out (every later read gives nothing too).
class Reader {
 public:
  // Keeps a view and copies nothing, so the bytes must outlive the reader.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  std::optional<std::uint32_t> Number() {
    const auto data = Take(4);
    // A REG_DWORD's four bytes: the same little-endian number.
    if (!data) return std::nullopt;
    return static_cast<std::uint32_t>(Registry::IntegerData(RegType::DWord, *data, {}));
  }
  // A length of 0 gives an empty text, which is not the same as nothing. The bytes 03 00 00 00 41
  // 42 43 give "ABC" and move the position on by 7.
  std::optional<std::string> Text() {
    const auto size = Number();
    const auto data = size ? Take(*size) : std::nullopt;
    if (!data) return std::nullopt;
    return std::string(*data);
  }
  bool Flag() { return Number().value_or(0) != 0; }
  // Takes the four bytes as two's complement: FF FF FF FF is -1, the PeriodAllSmena of a form with
  // neither option chosen.
  std::int32_t Signed() { return static_cast<std::int32_t>(Number().value_or(0)); }
  // Whether every read was served and nothing is left.
  bool Whole() const { return ok_ && pos_ == bytes_.size(); }
  bool Ok() const { return ok_; }

 private:
  std::optional<std::string_view> Take(std::size_t size) {
    // Compares with what is left instead of adding to pos_, so a huge length cannot wrap round.
    // With 10 bytes and pos_ at 8, a request for 4 fails because only 2 remain.
    if (!ok_ || bytes_.size() - pos_ < size) {
      ok_ = false;
      return std::nullopt;
    }
    const std::string_view data = bytes_.substr(pos_, size);
    pos_ += size;
    return data;
  }
  std::string_view bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

std::optional<TUserItem> ReadAccount(Reader& in) {
  TUserItem user;
  user.UserName = in.Text().value_or("");
  user.UserType = in.Signed();
  const std::string password = in.Text().value_or("");
  user.AddrList = in.Text().value_or("");
  user.FullName = in.Text().value_or("");
  user.Reports = in.Text().value_or("");
  user.Enabled = in.Flag();
  // The cipher needs the name: an account without one was never written by the program.
  if (!in.Ok() || user.UserName.empty()) return std::nullopt;
  user.Password = DecodePassword(user.UserName, password);
  return user;
}

GeneralSettings ReadSettings(Reader& in) {
  GeneralSettings s;
  s.RegRequest = in.Flag();
  s.SvodnRep = in.Flag();
  s.ComputerName = in.Text().value_or("");
  s.PeriodAllSmena = in.Signed();
  s.ServerTCPPort = in.Signed();
  s.ClientTCPPort = in.Signed();
  s.UseDCOM = in.Flag();
  s.ClientTab = in.Flag();
  return s;
}

}  // namespace

bool IsFormat1(std::string_view bytes) {
  Reader in(bytes);
  // Fewer than four bytes give an empty optional, which never equals the number.
  return in.Number() == kFormat;
}

std::optional<RevisionSummary> DecodeFormat1Summary(std::string_view bytes) {
  Reader in(bytes);
  if (in.Number() != kFormat) return std::nullopt;
  RevisionSummary summary;
  summary.initial = in.Flag();
  summary.added = in.Number().value_or(0);
  summary.removed = in.Number().value_or(0);
  summary.changed = in.Number().value_or(0);
  summary.changedName = in.Text().value_or("");
  summary.addedName = in.Text().value_or("");
  summary.removedName = in.Text().value_or("");
  const std::uint32_t settings = in.Number().value_or(0);
  // Each setting takes at least 12 bytes: a count beyond what is left is no record.
  for (std::uint32_t i = 0; i < settings && in.Ok(); ++i) {
    SettingChange change;
    change.name = in.Text().value_or("");
    change.before = in.Text().value_or("");
    change.after = in.Text().value_or("");
    summary.settings.push_back(std::move(change));
  }
  summary.note = in.Text().value_or("");
  if (!in.Whole()) return std::nullopt;
  return summary;
}

std::optional<RevisionUndo> DecodeFormat1Undo(std::string_view bytes) {
  Reader in(bytes);
  if (in.Number() != kFormat) return std::nullopt;
  RevisionUndo undo;
  undo.settings = ReadSettings(in);
  undo.wholeList = in.Flag();
  const std::uint32_t entries = in.Number().value_or(0);
  // Ok() ends the loop at the first failed read, whatever count the bytes claim. The entry in hand
  // at that moment is still added with defaults, and Whole() below then drops the whole record.
  for (std::uint32_t i = 0; i < entries && in.Ok(); ++i) {
    AccountUndo entry;
    entry.fold = in.Text().value_or("");
    if (in.Flag()) {
      entry.before = ReadAccount(in);
      // Refuses the record here, as an empty `before` would look like an entry whose flag was 0.
      if (!entry.before) return std::nullopt;
    }
    entry.index = in.Signed();
    undo.entries.push_back(std::move(entry));
  }
  const std::uint32_t order = in.Number().value_or(0);
  for (std::uint32_t i = 0; i < order && in.Ok(); ++i) undo.order.push_back(in.Text().value_or(""));
  if (!in.Whole()) return std::nullopt;
  return undo;
}
