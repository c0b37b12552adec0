#include "platform/windows/WinRegistry.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/windows/WideText.h"

namespace {

constexpr DWORD kBusyTimeoutMs = 3000;

// The program's own keys, relative to the store's root.
constexpr std::wstring_view kOwnKey = L"Software\\Kestrine\\TarvexWebConfig";
constexpr std::wstring_view kOrderKey = L"Software\\Kestrine\\TarvexWebConfig\\ValueOrder";
constexpr std::wstring_view kJournalKey = L"Software\\Kestrine\\TarvexWebConfig\\Journal";

// Kinds of recovery record.
constexpr DWORD kCreatedKey = 1;  // a key that did not exist: undone by deleting it
constexpr DWORD kKeyBefore = 2;   // a key about to be deleted, with everything in it
constexpr DWORD kValueBefore = 3; // a value about to be written, or that it did not exist

// Lists that may be long (the snapshot of a key in the journal, the order of a key's values) are
// packed into REG_BINARY values of about this size: one call of the registry for many entries.
constexpr std::size_t kPieceBytes = 64 * 1024;

std::wstring Join(std::wstring_view a, std::wstring_view b) {
  if (a.empty()) return std::wstring(b);
  if (b.empty()) return std::wstring(a);
  std::wstring path(a);
  path += L'\\';
  path += b;
  return path;
}

// Names in capitals, as the registry compares them.
std::wstring Upper(std::wstring_view text) {
  std::wstring upper(text);
  if (!upper.empty()) ::CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
  return upper;
}

// Whether `path` is `top` or lies below it (both in capitals).
bool IsAtOrBelow(std::wstring_view path, std::wstring_view top) {
  if (top.empty()) return true;
  return path.size() >= top.size() && path.substr(0, top.size()) == top &&
         (path.size() == top.size() || path[top.size()] == L'\\');
}

// The relative path of a key path of the program: its parts joined by single backslashes.
std::wstring RelativePath(std::string_view path) {
  std::wstring rel;
  for (const std::string_view part : SplitKeyPath(path)) rel = Join(rel, Wide(part));
  return rel;
}

// An open registry key, closed when let go.
class Hkey {
 public:
  Hkey() = default;
  ~Hkey() { Close(); }
  Hkey(Hkey&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Hkey& operator=(Hkey&& other) noexcept {
    if (this != &other) {
      Close();
      h_ = std::exchange(other.h_, nullptr);
    }
    return *this;
  }
  HKEY Get() const { return h_; }
  HKEY* Out() {
    Close();
    return &h_;
  }
  explicit operator bool() const { return h_ != nullptr; }
  void Close() {
    if (h_ != nullptr) ::RegCloseKey(h_);
    h_ = nullptr;
  }

 private:
  HKEY h_ = nullptr;
};

LONG OpenRaw(const std::wstring& full, REGSAM access, Hkey& key) {
  return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, access, key.Out());
}

LONG CreateRaw(const std::wstring& full, Hkey& key) {
  return ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_READ | KEY_WRITE, nullptr, key.Out(), nullptr);
}

bool KeyExists(const std::wstring& full) {
  Hkey key;
  return OpenRaw(full, KEY_READ, key) == ERROR_SUCCESS;
}

struct RawValue {
  std::wstring name;
  DWORD type = 0;
  std::string data;  // the bytes as the registry holds them
};

std::wstring_view AsWide(const std::string& bytes) {
  return std::wstring_view(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

std::string AsBytes(std::wstring_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

// The key's values in the registry's own order.
std::vector<RawValue> EnumValues(HKEY key, bool withData) {
  DWORD count = 0, maxName = 0, maxData = 0;
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<RawValue> values;
  values.reserve(count);
  std::wstring name(maxName + 1, L'\0');
  std::string data(withData ? maxData + 1 : 0, '\0');
  for (DWORD i = 0;;) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataLength = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG rc = ::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type,
                                    withData ? reinterpret_cast<BYTE*>(data.data()) : nullptr,
                                    withData ? &dataLength : nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {  // a value written since the key was measured
      name.resize(name.size() * 2 + 256);
      if (withData) data.resize(std::max<std::size_t>(data.size() * 2, dataLength + 1));
      continue;
    }
    if (rc != ERROR_SUCCESS) break;
    values.push_back(RawValue{name.substr(0, nameLength), type, withData ? data.substr(0, dataLength) : std::string()});
    ++i;
  }
  return values;
}

std::vector<std::wstring> EnumSubKeys(HKEY key) {
  DWORD maxName = 0;
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, &maxName, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS) {
    return {};
  }
  std::vector<std::wstring> names;
  std::wstring name(maxName + 1, L'\0');
  for (DWORD i = 0;;) {
    DWORD length = static_cast<DWORD>(name.size());
    const LONG rc = ::RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc == ERROR_MORE_DATA) {
      name.resize(name.size() * 2 + 256);
      continue;
    }
    if (rc != ERROR_SUCCESS) break;
    names.push_back(name.substr(0, length));
    ++i;
  }
  return names;
}

// Deletes the key with everything below it, the keys below first. Success when it is gone.
LONG DeleteTree(const std::wstring& full) {
  std::vector<std::wstring> subKeys;
  {
    Hkey key;
    const LONG rc = OpenRaw(full, KEY_READ, key);
    if (rc == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return rc;
    subKeys = EnumSubKeys(key.Get());
  }
  for (const std::wstring& sub : subKeys) {
    const LONG rc = DeleteTree(Join(full, sub));
    if (rc != ERROR_SUCCESS) return rc;
  }
  const LONG rc = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, full.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

// Reads a value into `out`: ERROR_SUCCESS, ERROR_FILE_NOT_FOUND when there is none, or the error.
LONG QueryRawValue(HKEY key, const std::wstring& name, RawValue& out) {
  DWORD type = 0;
  std::string data(256, '\0');  // most values fit: one call
  DWORD size = static_cast<DWORD>(data.size());
  LONG rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  while (rc == ERROR_MORE_DATA) {
    data.resize(size);
    rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
  }
  if (rc != ERROR_SUCCESS) return rc;
  data.resize(size);
  out = RawValue{name, type, std::move(data)};
  return ERROR_SUCCESS;
}

std::optional<RawValue> QueryRaw(HKEY key, const std::wstring& name) {
  RawValue value;
  if (QueryRawValue(key, name, value) != ERROR_SUCCESS) return std::nullopt;
  return value;
}

LONG SetRaw(HKEY key, const std::wstring& name, DWORD type, std::string_view data) {
  return ::RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

LONG SetDword(HKEY key, const std::wstring& name, DWORD number) {
  return ::RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

std::optional<DWORD> QueryDword(HKEY key, const std::wstring& name) {
  const auto value = QueryRaw(key, name);
  if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD)) return std::nullopt;
  DWORD number = 0;
  std::memcpy(&number, value->data.data(), sizeof number);
  return number;
}

// "r00000012": names that sort in their order, under Wine as under Windows.
std::wstring Numbered(wchar_t prefix, std::size_t n) {
  std::wstring text(9, L'0');
  text[0] = prefix;
  for (std::size_t i = 8; i > 0 && n > 0; --i, n /= 10) text[i] = static_cast<wchar_t>(L'0' + n % 10);
  return text;
}

// The number of a name made by Numbered with `prefix`; nothing for other names.
std::optional<std::size_t> NumberOf(std::wstring_view name, wchar_t prefix) {
  if (name.size() != 9 || name[0] != prefix) return std::nullopt;
  std::size_t n = 0;
  for (std::size_t i = 1; i < name.size(); ++i) {
    if (name[i] < L'0' || name[i] > L'9') return std::nullopt;
    n = n * 10 + static_cast<std::size_t>(name[i] - L'0');
  }
  return n;
}

// A piece of an order record: names, each in UTF-16 followed by a zero (names hold no zeros).
void PutName(std::string& piece, std::wstring_view name) {
  piece += AsBytes(name);
  piece.append(sizeof(wchar_t), '\0');
}

std::vector<std::wstring> TakeNames(std::string_view piece) {
  std::wstring text(piece.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), piece.data(), text.size() * sizeof(wchar_t));
  std::vector<std::wstring> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != L'\0') continue;
    names.push_back(text.substr(start, i - start));
    start = i + 1;
  }
  return names;
}

// The bytes of a snapshot entry: a key (relative to the snapshot's key) or a value in it.
void PutU32(std::string& out, std::uint32_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); }

bool TakeU32(std::string_view& in, std::uint32_t& n) {
  if (in.size() < sizeof n) return false;
  std::memcpy(&n, in.data(), sizeof n);
  in.remove_prefix(sizeof n);
  return true;
}

bool TakeWide(std::string_view& in, std::wstring& text) {
  std::uint32_t length = 0;
  if (!TakeU32(in, length) || in.size() < length * sizeof(wchar_t)) return false;
  text.assign(reinterpret_cast<const wchar_t*>(in.data()), length);
  in.remove_prefix(length * sizeof(wchar_t));
  return true;
}

void PutWide(std::string& out, std::wstring_view text) {
  PutU32(out, static_cast<std::uint32_t>(text.size()));
  out += AsBytes(text);
}

struct SnapshotEntry {
  bool isValue = false;
  std::wstring subKey;  // relative to the snapshot's key; empty for the key itself
  RawValue value;
};

std::string EncodeEntry(const SnapshotEntry& entry) {
  std::string bytes;
  PutU32(bytes, entry.isValue ? 1 : 0);
  PutWide(bytes, entry.subKey);
  if (entry.isValue) {
    PutWide(bytes, entry.value.name);
    PutU32(bytes, entry.value.type);
    bytes += entry.value.data;
  }
  return bytes;
}

std::optional<SnapshotEntry> DecodeEntry(std::string_view bytes) {
  SnapshotEntry entry;
  std::uint32_t isValue = 0;
  if (!TakeU32(bytes, isValue) || !TakeWide(bytes, entry.subKey)) return std::nullopt;
  entry.isValue = isValue != 0;
  if (entry.isValue) {
    std::uint32_t type = 0;
    if (!TakeWide(bytes, entry.value.name) || !TakeU32(bytes, type)) return std::nullopt;
    entry.value.type = type;
    entry.value.data = std::string(bytes);
  }
  return entry;
}

// One complete recovery record as read back from the journal.
struct Record {
  DWORD kind = 0;
  std::wstring path;  // relative to the store's root
  std::vector<SnapshotEntry> entries;         // kKeyBefore
  std::optional<RawValue> oldValue;           // kValueBefore: nothing when it did not exist
  std::wstring valueName;                     // kValueBefore
};

[[noreturn]] void Busy() {
  throw AppError(FormatText(Ansi("Хранилище параметров \"%s\" занято другой программой. Повторите попытку позже"),
                            "HKEY_LOCAL_MACHINE"));
}

}  // namespace

struct WinRegistry::Impl {
  std::wstring base;   // the store's root below HKEY_LOCAL_MACHINE
  HANDLE mutex = nullptr;
  int lockDepth = 0;
  int depth = 0;                      // transaction nesting
  bool journalOpen = false;           // the journal key exists for this transaction
  std::vector<std::wstring> covered;  // per record: the key (capitals) it restores whole, or empty
  std::vector<std::size_t> marks;     // record counts where the nested transactions began

  std::vector<std::wstring> keyPaths;             // RegKey id - 1: relative path
  std::map<std::wstring, std::int64_t> ids;       // relative path in capitals: RegKey id
  std::map<std::wstring, Hkey> handles;           // open keys, by access and path in capitals
  std::map<std::wstring, std::size_t> nextPiece;  // next order piece, by relative path in capitals

  // A key the open transaction made afresh: one at or below a key a record restores whole, so
  // every value in it was written by this transaction. Whether a value is new is known here
  // without asking the registry, and the names of the new values go into the order record in
  // a few pieces when the transaction commits.
  struct FreshKey {
    std::wstring rel;
    std::set<std::wstring> names;       // in capitals
    std::vector<std::wstring> pending;  // not yet in the order record, in creation order
  };
  std::map<std::wstring, FreshKey> fresh;  // by relative path in capitals

  std::wstring Full(std::wstring_view rel) const { return Join(base, rel); }
  std::wstring OrderFull(std::wstring_view rel) const { return Join(Full(kOrderKey), rel); }
  std::wstring JournalFull() const { return Full(kJournalKey); }

  void Forget() {
    handles.clear();
    nextPiece.clear();
  }

  // The cached handle of a key; null when the key does not exist (or cannot be opened so).
  HKEY Handle(const std::wstring& full, bool write, bool create = false) {
    const std::wstring cacheKey = (write ? L"W|" : L"R|") + Upper(full);
    auto found = handles.find(cacheKey);
    if (found != handles.end()) return found->second.Get();
    Hkey key;
    const LONG rc = create ? CreateRaw(full, key) : OpenRaw(full, write ? (KEY_READ | KEY_WRITE) : KEY_READ, key);
    if (rc != ERROR_SUCCESS) return nullptr;
    return handles.emplace(cacheKey, std::move(key)).first->second.Get();
  }

  std::optional<std::wstring> PathOf(const RegKey& key) const {
    if (key.id < 1 || key.id > static_cast<std::int64_t>(keyPaths.size())) return std::nullopt;
    return keyPaths[static_cast<std::size_t>(key.id - 1)];
  }

  RegKey KeyFor(const std::wstring& rel, bool writable) {
    const std::wstring upper = Upper(rel);
    auto found = ids.find(upper);
    if (found == ids.end()) {
      keyPaths.push_back(rel);
      found = ids.emplace(upper, static_cast<std::int64_t>(keyPaths.size())).first;
    }
    return RegKey{found->second, writable};
  }

  // ---- creation order ----
  //
  // The order record of a key: REG_BINARY pieces "n00000000", "n00000001", ... under
  // ValueOrder\<key>, each a run of names. A value's name is appended when the value is created;
  // a name listed more than once (a value created again after an undone creation) ranks by its
  // last place.

  // The number of the key's next order piece.
  std::size_t& NextPiece(const std::wstring& rel) {
    const std::wstring upper = Upper(rel);
    auto found = nextPiece.find(upper);
    if (found == nextPiece.end()) {
      std::size_t next = 0;
      if (HKEY order = Handle(OrderFull(rel), false)) {
        for (const RawValue& v : EnumValues(order, false)) {
          if (const auto n = NumberOf(v.name, L'n')) next = std::max(next, *n + 1);
        }
      }
      found = nextPiece.emplace(upper, next).first;
    }
    return found->second;
  }

  // Appends the names to the key's order record.
  LONG AppendOrder(const std::wstring& rel, const std::vector<std::wstring>& names) {
    if (names.empty()) return ERROR_SUCCESS;
    HKEY order = Handle(OrderFull(rel), true, /*create=*/true);
    if (order == nullptr) return ERROR_ACCESS_DENIED;
    std::size_t& next = NextPiece(rel);
    std::string piece;
    for (std::size_t i = 0; i < names.size(); ++i) {
      PutName(piece, names[i]);
      if (piece.size() < kPieceBytes && i + 1 < names.size()) continue;
      const LONG rc = SetRaw(order, Numbered(L'n', next), REG_BINARY, piece);
      if (rc != ERROR_SUCCESS) return rc;
      ++next;
      piece.clear();
    }
    return ERROR_SUCCESS;
  }

  // The key's values in creation order: those in the order record first, then the others in
  // the registry's own order.
  std::vector<RawValue> OrderedValues(const std::wstring& rel, bool withData) {
    HKEY key = Handle(Full(rel), false);
    if (key == nullptr) return {};
    std::vector<RawValue> values = EnumValues(key, withData);
    std::map<std::wstring, std::size_t> places;  // by name in capitals
    std::size_t place = 0;
    if (HKEY order = Handle(OrderFull(rel), false)) {
      std::vector<std::pair<std::size_t, std::string>> pieces;
      for (RawValue& v : EnumValues(order, true)) {
        const auto n = NumberOf(v.name, L'n');
        if (n && v.type == REG_BINARY) pieces.emplace_back(*n, std::move(v.data));
      }
      std::sort(pieces.begin(), pieces.end());
      for (const auto& piece : pieces) {
        for (const std::wstring& name : TakeNames(piece.second)) places[Upper(name)] = place++;
      }
    }
    if (const auto found = fresh.find(Upper(rel)); found != fresh.end()) {
      for (const std::wstring& name : found->second.pending) places[Upper(name)] = place++;
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> ranks;
    ranks.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto found = places.find(Upper(values[i].name));
      const std::uint64_t rank = found != places.end() ? found->second : (std::uint64_t{1} << 32) + i;
      ranks.emplace_back(rank, i);
    }
    std::sort(ranks.begin(), ranks.end());
    std::vector<RawValue> ordered;
    ordered.reserve(values.size());
    for (const auto& [rank, i] : ranks) ordered.push_back(std::move(values[i]));
    return ordered;
  }

  // Writes a value, adding its name to the order record when it is new. The key must exist.
  // In a key made afresh by the open transaction the name waits for the commit.
  LONG PutValue(const std::wstring& rel, const std::wstring& name, DWORD type, std::string_view data,
                bool inFreshKey) {
    HKEY key = Handle(Full(rel), true);
    if (key == nullptr) return ERROR_FILE_NOT_FOUND;
    if (inFreshKey) {
      const std::wstring upper = Upper(rel);
      auto found = fresh.find(upper);
      if (found == fresh.end()) found = fresh.emplace(upper, FreshKey{rel, {}, {}}).first;
      if (found->second.names.insert(Upper(name)).second) found->second.pending.push_back(name);
    } else if (::RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND) {
      const LONG rc = AppendOrder(rel, {name});
      if (rc != ERROR_SUCCESS) return rc;
    }
    return SetRaw(key, name, type, data);
  }

  // Writes the names of the values created in fresh keys into their order records. On failure,
  // the name of a value whose place could not be recorded.
  std::optional<std::wstring> WritePendingOrder() {
    for (auto& [upper, key] : fresh) {
      if (key.pending.empty()) continue;
      if (AppendOrder(key.rel, key.pending) != ERROR_SUCCESS) return key.pending.front();
      key.pending.clear();
    }
    return std::nullopt;
  }

  // The value only: a name left in the order record without its value is passed over.
  void RemoveValue(const std::wstring& rel, const std::wstring& name) {
    if (HKEY key = Handle(Full(rel), true)) ::RegDeleteValueW(key, name.c_str());
  }

  LONG RemoveKey(const std::wstring& rel) {
    Forget();
    const std::wstring upper = Upper(rel);
    for (auto it = fresh.begin(); it != fresh.end();) {
      it = IsAtOrBelow(it->first, upper) ? fresh.erase(it) : std::next(it);
    }
    const LONG rc = DeleteTree(Full(rel));
    if (rc == ERROR_SUCCESS) DeleteTree(OrderFull(rel));
    return rc;
  }

  // Everything in the key, the key itself first, each key's values in creation order.
  void Collect(const std::wstring& rel, const std::wstring& sub, std::vector<SnapshotEntry>& out) {
    out.push_back(SnapshotEntry{false, sub, {}});
    for (RawValue& v : OrderedValues(Join(rel, sub), true)) out.push_back(SnapshotEntry{true, sub, std::move(v)});
    std::vector<std::wstring> subKeys;
    if (HKEY key = Handle(Full(Join(rel, sub)), false)) subKeys = EnumSubKeys(key);
    for (const std::wstring& name : subKeys) Collect(rel, Join(sub, name), out);
  }

  // ---- the lock and the journal ----

  void Lock() {
    if (lockDepth == 0) {
      const DWORD rc = ::WaitForSingleObject(mutex, kBusyTimeoutMs);
      if (rc != WAIT_OBJECT_0 && rc != WAIT_ABANDONED) Busy();
      lockDepth = 1;
      try {
        Recover();
      } catch (...) {
        Unlock();
        throw;
      }
      return;
    }
    ++lockDepth;
  }

  void Unlock() {
    if (lockDepth > 0 && --lockDepth == 0) ::ReleaseMutex(mutex);
  }

  std::wstring RecordFull(std::size_t n) const { return Join(JournalFull(), Numbered(L'r', n)); }

  // Whether a record already restores the whole key at or above `rel`.
  bool IsCovered(const std::wstring& rel) const {
    const std::wstring upper = Upper(rel);
    return std::any_of(covered.begin(), covered.end(),
                       [&](const std::wstring& c) { return !c.empty() && IsAtOrBelow(upper, c); });
  }

  // Writes a complete record; false when it cannot be written (then nothing may change).
  bool WriteRecord(DWORD kind, const std::wstring& rel, const std::function<bool(HKEY)>& fill) {
    if (!journalOpen) {
      Hkey journal;
      if (CreateRaw(JournalFull(), journal) != ERROR_SUCCESS) return false;
      journalOpen = true;
    }
    const std::size_t n = covered.size();
    Hkey record;
    if (CreateRaw(RecordFull(n), record) != ERROR_SUCCESS) return false;
    // The record is counted before it is complete, so that undoing finds and removes it.
    covered.push_back(std::wstring());
    if (SetDword(record.Get(), L"Kind", kind) != ERROR_SUCCESS ||
        SetRaw(record.Get(), L"Path", REG_BINARY, AsBytes(rel)) != ERROR_SUCCESS || !fill(record.Get()) ||
        SetDword(record.Get(), L"Done", 1) != ERROR_SUCCESS) {
      return false;
    }
    if (kind != kValueBefore) covered.back() = Upper(rel);
    return true;
  }

  std::optional<Record> ReadRecord(std::size_t n) {
    Hkey key;
    if (OpenRaw(RecordFull(n), KEY_READ, key) != ERROR_SUCCESS) return std::nullopt;
    Record record;
    const auto done = QueryDword(key.Get(), L"Done");
    const auto kind = QueryDword(key.Get(), L"Kind");
    const auto path = QueryRaw(key.Get(), L"Path");
    if (!done || *done != 1 || !kind || !path) return Record{};  // incomplete: its change was not made
    record.kind = *kind;
    record.path = std::wstring(AsWide(path->data));
    if (record.kind == kKeyBefore) {
      const DWORD pieces = QueryDword(key.Get(), L"Count").value_or(0);
      for (DWORD i = 0; i < pieces; ++i) {
        const auto piece = QueryRaw(key.Get(), Numbered(L'e', i));
        if (!piece) return Record{};
        std::string_view bytes = piece->data;
        while (!bytes.empty()) {
          std::uint32_t length = 0;
          if (!TakeU32(bytes, length) || bytes.size() < length) return Record{};
          auto entry = DecodeEntry(bytes.substr(0, length));
          if (!entry) return Record{};
          record.entries.push_back(std::move(*entry));
          bytes.remove_prefix(length);
        }
      }
    } else if (record.kind == kValueBefore) {
      const auto name = QueryRaw(key.Get(), L"Name");
      if (!name) return Record{};
      record.valueName = std::wstring(AsWide(name->data));
      if (QueryDword(key.Get(), L"Existed").value_or(0) != 0) {
        const auto type = QueryDword(key.Get(), L"Type");
        const auto data = QueryRaw(key.Get(), L"Data");
        if (!type || !data) return Record{};
        record.oldValue = RawValue{record.valueName, *type, data->data};
      }
    }
    return record;
  }

  // Puts back what stood before the change the record describes.
  void Undo(const Record& record) {
    switch (record.kind) {
      case kCreatedKey:
        RemoveKey(record.path);
        break;
      case kKeyBefore: {
        // The key is made again from nothing, its order record last: a death on the way leaves
        // the record in the journal, and the next recovery starts over.
        RemoveKey(record.path);
        std::vector<std::pair<std::wstring, std::vector<std::wstring>>> order;  // per key, its values
        for (const SnapshotEntry& entry : record.entries) {
          const std::wstring rel = Join(record.path, entry.subKey);
          if (!entry.isValue) {
            Handle(Full(rel), true, /*create=*/true);
            order.emplace_back(rel, std::vector<std::wstring>());
          } else if (HKEY key = Handle(Full(rel), true); key != nullptr && !order.empty()) {
            SetRaw(key, entry.value.name, entry.value.type, entry.value.data);
            order.back().second.push_back(entry.value.name);
          }
        }
        for (const auto& [rel, names] : order) AppendOrder(rel, names);
        break;
      }
      case kValueBefore:
        if (record.oldValue) {
          Handle(Full(record.path), true, /*create=*/true);
          PutValue(record.path, record.valueName, record.oldValue->type, record.oldValue->data, /*inFreshKey=*/false);
        } else {
          RemoveValue(record.path, record.valueName);
        }
        break;
      default:
        break;
    }
  }

  // Undoes the records from `first` on, newest first, and removes them from the journal.
  void UndoFrom(std::size_t first, std::size_t count) {
    for (std::size_t n = count; n-- > first;) {
      if (const auto record = ReadRecord(n)) Undo(*record);
    }
    Forget();
    for (std::size_t n = count; n-- > first;) DeleteTree(RecordFull(n));
  }

  // Closes the journal: marks it finished, so that nobody undoes it again, and deletes it.
  void CloseJournal(DWORD state) {
    Hkey journal;
    if (OpenRaw(JournalFull(), KEY_READ | KEY_WRITE, journal) == ERROR_SUCCESS) {
      SetDword(journal.Get(), L"State", state);
      journal.Close();
      DeleteTree(JournalFull());
    }
    journalOpen = false;
    covered.clear();
    marks.clear();
  }

  // Completes or undoes the journal a process left behind. Runs holding the lock.
  void Recover() {
    Hkey journal;
    if (OpenRaw(JournalFull(), KEY_READ, journal) != ERROR_SUCCESS) return;
    const bool finished = QueryRaw(journal.Get(), L"State").has_value();
    journal.Close();
    if (!finished) {
      std::size_t count = 0;
      while (KeyExists(RecordFull(count))) ++count;
      UndoFrom(0, count);
    }
    CloseJournal(2);
    Forget();
  }
};

namespace {

// A value as the program reads it: texts in code page 1251.
RegValue ProgramValue(RawValue&& raw, std::string_view name) {
  const auto type = static_cast<RegType>(raw.type);
  if (type == RegType::String || type == RegType::ExpandString) {
    auto text = Narrow(AsWide(raw.data));
    if (!text) {
      throw AppError(FormatText(Ansi("Значение '%s' содержит знаки, которых нет в кодовой странице 1251"), name));
    }
    return RegValue{type, std::move(*text)};
  }
  return RegValue{type, std::move(raw.data)};
}

std::string ProgramName(std::wstring_view name, std::wstring_view rel) {
  auto narrow = Narrow(name);
  if (!narrow) {
    throw AppError(FormatText(Ansi("Раздел реестра \"%s\" содержит значение с именем не в кодовой странице 1251"),
                              Narrow(rel).value_or("?")));
  }
  return std::move(*narrow);
}

}  // namespace

WinRegistry::WinRegistry(std::string_view base) : impl_(std::make_unique<Impl>()) {
  impl_->base = RelativePath(base);
  if (!impl_->base.empty()) {
    Hkey root;
    if (CreateRaw(impl_->base, root) != ERROR_SUCCESS) {
      throw AppError(FormatText(Ansi("Невозможно открыть раздел реестра \"%s\""), "HKEY_LOCAL_MACHINE\\" + std::string(base)));
    }
  }
  // One lock per store for every process of the program; the name cannot hold backslashes.
  std::wstring name = L"Global\\TarvexWebConfig.Store." + Upper(impl_->base);
  std::replace(name.begin() + 7, name.end(), L'\\', L'/');
  impl_->mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (impl_->mutex == nullptr) impl_->mutex = ::CreateMutexW(nullptr, FALSE, name.substr(7).c_str());
  if (impl_->mutex == nullptr) Busy();
  impl_->Lock();
  impl_->Unlock();
}

WinRegistry::~WinRegistry() {
  while (impl_->depth > 0) RollbackTransaction();
  impl_->handles.clear();
  if (impl_->mutex != nullptr) ::CloseHandle(impl_->mutex);
}

std::optional<RegKey> WinRegistry::OpenKey(std::string_view path) {
  const std::wstring rel = RelativePath(path);
  if (impl_->depth > 0 && !impl_->IsCovered(rel)) {
    // The highest key that does not exist yet is recorded as created.
    std::wstring prefix;
    for (const std::string_view part : SplitKeyPath(path)) {
      prefix = Join(prefix, Wide(part));
      if (KeyExists(impl_->Full(prefix))) continue;
      if (!impl_->WriteRecord(kCreatedKey, prefix, [](HKEY) { return true; })) return std::nullopt;
      break;
    }
  }
  if (impl_->Handle(impl_->Full(rel), true, /*create=*/true) == nullptr) return std::nullopt;
  return impl_->KeyFor(rel, true);
}

std::optional<RegKey> WinRegistry::OpenKeyReadOnly(std::string_view path) {
  const std::wstring rel = RelativePath(path);
  if (impl_->Handle(impl_->Full(rel), false) == nullptr) return std::nullopt;
  return impl_->KeyFor(rel, false);
}

bool WinRegistry::DeleteKey(std::string_view path) {
  const std::wstring rel = RelativePath(path);
  const std::wstring upper = Upper(rel);
  const std::wstring own = Upper(kOwnKey);
  // The store's root and the program's own keys stay.
  if (rel.empty() || IsAtOrBelow(upper, own) || IsAtOrBelow(own, upper)) return false;
  if (!KeyExists(impl_->Full(rel))) return false;
  RegistryTransaction transaction(*this);
  if (!impl_->IsCovered(rel)) {
    std::vector<SnapshotEntry> entries;
    impl_->Collect(rel, L"", entries);
    // The entries, each after its length, packed into a few pieces.
    const bool recorded = impl_->WriteRecord(kKeyBefore, rel, [&](HKEY record) {
      DWORD pieces = 0;
      std::string piece;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string bytes = EncodeEntry(entries[i]);
        PutU32(piece, static_cast<std::uint32_t>(bytes.size()));
        piece += bytes;
        if (piece.size() < kPieceBytes && i + 1 < entries.size()) continue;
        if (SetRaw(record, Numbered(L'e', pieces), REG_BINARY, piece) != ERROR_SUCCESS) return false;
        ++pieces;
        piece.clear();
      }
      return SetDword(record, L"Count", pieces) == ERROR_SUCCESS;
    });
    if (!recorded) return false;
  }
  if (impl_->RemoveKey(rel) != ERROR_SUCCESS) return false;
  transaction.Commit();
  return true;
}

std::vector<std::string> WinRegistry::GetValueNames(const RegKey& key) {
  const auto rel = impl_->PathOf(key);
  if (!rel) return {};
  std::vector<std::string> names;
  for (const RawValue& value : impl_->OrderedValues(*rel, false)) names.push_back(ProgramName(value.name, *rel));
  return names;
}

std::optional<RegValue> WinRegistry::ReadValue(const RegKey& key, std::string_view name) {
  const auto rel = impl_->PathOf(key);
  if (!rel) return std::nullopt;
  HKEY handle = impl_->Handle(impl_->Full(*rel), false);
  if (handle == nullptr) return std::nullopt;
  RawValue raw;
  const LONG rc = QueryRawValue(handle, Wide(name), raw);
  if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (rc != ERROR_SUCCESS) throw AppError(FormatText("Failed to get data for '%s'", name));
  return ProgramValue(std::move(raw), name);
}

RegEntries WinRegistry::ReadValues(const RegKey& key, bool withNames) {
  const auto rel = impl_->PathOf(key);
  if (!rel) return {};
  RegEntries entries;
  for (RawValue& raw : impl_->OrderedValues(*rel, true)) {
    const std::string name = ProgramName(raw.name, *rel);
    const RegValue value = ProgramValue(std::move(raw), name);
    entries.Add(withNames ? std::string_view(name) : std::string_view(), AnsiUpperCase(name), value.type, value.data);
  }
  return entries;
}

void WinRegistry::WriteValue(const RegKey& key, std::string_view name, const RegValue& value) {
  const auto rel = impl_->PathOf(key);
  if (!key.writable || !rel) throw AppError(FormatText("Failed to set data for '%s'", name));
  const std::wstring wideName = Wide(name);
  const bool isText = value.type == RegType::String || value.type == RegType::ExpandString;
  const std::string data = isText ? AsBytes(Wide(value.data)) : value.data;
  const bool inFreshKey = impl_->depth > 0 && impl_->IsCovered(*rel);
  if (impl_->depth > 0 && !inFreshKey) {
    HKEY handle = impl_->Handle(impl_->Full(*rel), false);
    const auto old = handle != nullptr ? QueryRaw(handle, wideName) : std::nullopt;
    const bool recorded = impl_->WriteRecord(kValueBefore, *rel, [&](HKEY record) {
      return SetRaw(record, L"Name", REG_BINARY, AsBytes(wideName)) == ERROR_SUCCESS &&
             SetDword(record, L"Existed", old ? 1 : 0) == ERROR_SUCCESS &&
             (!old || (SetDword(record, L"Type", old->type) == ERROR_SUCCESS &&
                       SetRaw(record, L"Data", REG_BINARY, old->data) == ERROR_SUCCESS));
    });
    if (!recorded) throw AppError(FormatText("Failed to set data for '%s'", name));
  }
  if (impl_->PutValue(*rel, wideName, static_cast<DWORD>(value.type), data, inFreshKey) != ERROR_SUCCESS) {
    throw AppError(FormatText("Failed to set data for '%s'", name));
  }
}

void WinRegistry::BeginTransaction(Access) {
  // Reads take the lock too: what a transaction reads is then one state among the program's
  // own processes.
  if (impl_->depth == 0) {
    impl_->Lock();
  } else {
    impl_->marks.push_back(impl_->covered.size());
  }
  ++impl_->depth;
}

void WinRegistry::CommitTransaction() {
  if (impl_->depth == 0) return;
  if (impl_->depth > 1) {
    impl_->marks.pop_back();
    --impl_->depth;
    return;
  }
  // The order of the values created in fresh keys is written before the journal is closed: a
  // death before that undoes the keys with their order.
  if (const auto unplaced = impl_->WritePendingOrder()) {
    const std::string name = Narrow(*unplaced).value_or("?");
    RollbackTransaction();
    throw AppError(FormatText("Failed to set data for '%s'", name));
  }
  if (impl_->journalOpen) impl_->CloseJournal(1);
  impl_->covered.clear();
  impl_->fresh.clear();
  impl_->depth = 0;
  impl_->Unlock();
}

void WinRegistry::RollbackTransaction() {
  if (impl_->depth == 0) return;
  if (impl_->depth > 1) {
    const std::size_t mark = impl_->marks.back();
    impl_->marks.pop_back();
    try {
      impl_->UndoFrom(mark, impl_->covered.size());
    } catch (...) {
      // The records stay in the journal; the outer transaction's rollback undoes them.
      --impl_->depth;
      return;
    }
    impl_->covered.resize(mark);
    --impl_->depth;
    return;
  }
  try {
    if (impl_->journalOpen) {
      impl_->UndoFrom(0, impl_->covered.size());
      impl_->CloseJournal(2);
    }
  } catch (...) {
    // What could not be undone now is undone at the next transaction or start.
  }
  impl_->covered.clear();
  impl_->fresh.clear();
  impl_->journalOpen = false;
  impl_->depth = 0;
  impl_->Unlock();
}
