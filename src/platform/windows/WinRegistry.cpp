// The Registry interface on the registry itself: keys and values of the program's paths mapped
// to the registry's, with the journal (RegistryJournal.h) and the value order (ValueOrder.h)
// kept beside them.
#include "platform/windows/WinRegistry.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/windows/RegistryCalls.h"
#include "platform/windows/RegistryJournal.h"
#include "platform/windows/SystemReason.h"
#include "platform/windows/ValueOrder.h"

namespace {

constexpr DWORD kBusyTimeoutMs = 3000;

// The program's own keys, relative to the store's root.
constexpr std::wstring_view kOwnKey = L"Software\\Kestrine\\TarvexWebConfig";
constexpr std::wstring_view kOrderKey = L"Software\\Kestrine\\TarvexWebConfig\\ValueOrder";
constexpr std::wstring_view kJournalKey = L"Software\\Kestrine\\TarvexWebConfig\\Journal";
// The key of the accounts' enciphered passwords, which the server reads: made new, it is
// readable by the system and the administrators only.
constexpr std::wstring_view kAccountsKey = L"Software\\Kestrine\\Varnel\\Users";

// The relative path of a key path of the program: its parts joined by single backslashes.
std::wstring RelativePath(std::string_view path) {
  std::wstring rel;
  for (const std::string_view part : SplitKeyPath(path)) rel = reg::Join(rel, reg::WideFromAnsi(part));
  return rel;
}

std::string PathText(const std::wstring& rel) { return "HKEY_LOCAL_MACHINE\\" + reg::AnsiFromWide(rel).value_or("?"); }

[[noreturn]] void Busy() {
  throw AppError(FormatText(Ansi("Хранилище параметров \"%s\" занято другой программой. Повторите попытку позже"),
                            "HKEY_LOCAL_MACHINE"));
}

[[noreturn]] void Unreadable(const std::wstring& full, LONG rc) {
  throw AppError(FormatText(Ansi("Невозможно прочитать раздел реестра \"%s\""), PathText(full)) + ": " +
                 SystemReason(static_cast<DWORD>(rc)));
}

// A value as the program reads it: texts in the ANSI code page.
RegValue ProgramValue(reg::RawValue&& raw, std::string_view name) {
  const auto type = static_cast<RegType>(raw.type);
  if (type == RegType::String || type == RegType::ExpandString) {
    auto text = reg::AnsiFromWide(reg::AsWide(raw.data));
    if (!text) {
      throw AppError(
          FormatText(Ansi("Значение '%s' содержит знаки, которых нет в кодовой странице ANSI этого компьютера"), name));
    }
    return RegValue{type, std::move(*text)};
  }
  return RegValue{type, std::move(raw.data)};
}

// A value's name as the program reads it; one the ANSI code page cannot hold, by its place.
std::string ProgramName(std::wstring_view name, std::size_t place) {
  if (auto ansi = reg::AnsiFromWide(name)) return std::move(*ansi);
  return FormatText(Ansi("<значение №%s>"), std::to_string(place + 1));
}

}  // namespace

struct WinRegistry::Impl {
  explicit Impl(std::wstring root, std::function<void()> changed)
      : keys(std::move(root)),
        order(keys.Full(kOrderKey), keys),
        journal(keys.Full(kJournalKey), keys, order),
        readableChanged(std::move(changed)) {}

  reg::KeyCache keys;
  ValueOrder order;
  RegistryJournal journal;
  std::function<void()> readableChanged;
  HANDLE mutex = nullptr;
  int lockDepth = 0;
  int depth = 0;                             // transaction nesting
  std::vector<RegistryJournal::Mark> marks;  // where the nested transactions began

  std::vector<std::wstring> keyPaths;        // RegKey id - 1: relative path
  std::map<std::wstring, std::int64_t> ids;  // relative path in capitals: RegKey id

  // A key that is the open transaction's own (created by it or staged): every value in it was
  // written by this transaction, so whether a value is new is known here without asking the
  // registry, and the names of the new values go into the order record in a few pieces when the
  // transaction commits. Its values are held here and written when the transaction commits (or
  // before a read of the key): nobody reads them before, and a key's values written in one go
  // can be written in the order that costs the registry least (WriteHeld).
  struct FreshKey {
    std::wstring target;
    RegistryJournal::Names names;                   // in capitals
    std::vector<std::wstring> pending;              // not yet in the order record, in creation order
    std::vector<RegistryJournal::NamedValue> held;  // not yet written, in the order written

    void Add(std::wstring name, DWORD type, std::string data) {
      std::wstring upper = reg::Upper(name);
      if (names.insert(upper).second) {
        pending.push_back(name);
      } else {
        // Written again: the last data is the one kept.
        for (auto it = held.rbegin(); it != held.rend(); ++it) {
          if (it->upper == upper) {
            it->value.type = type;
            it->value.data = std::move(data);
            return;
          }
        }
      }
      held.push_back({std::move(upper), reg::RawValue{std::move(name), type, std::move(data)}});
    }
  };
  std::map<std::wstring, FreshKey> fresh;  // by the key's place (its target) in capitals

  // What a RegKey writes into, as last found (WriteValue's every call would otherwise look it
  // up again): valid while `epoch` is the store's, which moves on at every change of the
  // transaction's keys.
  struct Resolved {
    std::uint64_t epoch = 0;
    bool own = false;
    FreshKey* key = nullptr;  // the own key; null when it does not exist
  };
  std::vector<Resolved> resolved;  // by RegKey id - 1
  std::uint64_t epoch = 1;

  const Resolved& Resolve(std::int64_t id, const std::wstring& rel) {
    if (resolved.size() < keyPaths.size()) resolved.resize(keyPaths.size());
    Resolved& r = resolved[static_cast<std::size_t>(id - 1)];
    if (r.epoch == epoch) return r;
    r = Resolved{epoch, journal.IsOwn(rel), nullptr};
    if (r.own) {
      const std::wstring target = journal.Target(rel);
      if (keys.Handle(Full(target), true) != nullptr) r.key = &FreshOf(target);
    }
    return r;
  }

  FreshKey& FreshOf(const std::wstring& target) {
    const std::wstring upper = reg::Upper(target);
    auto found = fresh.find(upper);
    if (found == fresh.end()) found = fresh.emplace(upper, FreshKey{target, {}, {}, {}}).first;
    return found->second;
  }

  // Writes the values held for the key: in the order written, or with `sorted` (a details key,
  // whose values readers look up by name) in the order of their names, as Wine keeps a key's
  // values: each then goes at the end of Wine's sorted array, where one that sorts before many
  // others would move them all (a full replacement's carried details were written at several
  // times the cost of the rest). On failure, `failed` is the value's name.
  LONG WriteHeld(FreshKey& key, bool sorted, std::wstring& failed) {
    if (key.held.empty()) return ERROR_SUCCESS;
    HKEY handle = keys.Handle(Full(key.target), true);
    if (handle == nullptr) {
      failed = key.held.front().value.name;
      return ERROR_FILE_NOT_FOUND;
    }
    if (sorted) {
      std::sort(
          key.held.begin(), key.held.end(),
          [](const RegistryJournal::NamedValue& a, const RegistryJournal::NamedValue& b) { return a.upper < b.upper; });
    }
    for (const RegistryJournal::NamedValue& v : key.held) {
      if (const LONG rc = reg::Set(handle, v.value.name, v.value.type, v.value.data); rc != ERROR_SUCCESS) {
        failed = v.value.name;
        return rc;
      }
    }
    key.held.clear();
    return ERROR_SUCCESS;
  }

  // Before the key is read: the values held for it are written.
  void WriteHeldBeforeReading(const std::wstring& target) {
    if (depth == 0) return;
    const auto found = fresh.find(reg::Upper(target));
    if (found == fresh.end() || found->second.held.empty()) return;
    std::wstring failed;
    if (WriteHeld(found->second, false, failed) != ERROR_SUCCESS) {
      throw AppError(FormatText("Failed to set data for '%s'", reg::AnsiFromWide(failed).value_or("?")));
    }
  }

  // At the commit: every value held, the details keys' with the old details they carry.
  LONG WriteAllHeld(std::vector<RegistryJournal::Carried>& carried) {
    std::wstring failed;
    std::set<std::wstring> details;
    for (RegistryJournal::Carried& c : carried) {
      FreshKey& key = FreshOf(c.target);
      for (RegistryJournal::NamedValue& v : c.values) key.held.push_back(std::move(v));
      c.values.clear();
      details.insert(reg::Upper(c.target));
    }
    for (auto& [upper, key] : fresh) {
      if (const LONG rc = WriteHeld(key, details.contains(upper), failed); rc != ERROR_SUCCESS) return rc;
    }
    return ERROR_SUCCESS;
  }

  std::wstring Full(std::wstring_view rel) const { return keys.Full(rel); }
  // Where a key of the program lives now: in its staged new key inside a transaction that
  // replaces it.
  std::wstring Target(const std::wstring& rel) const { return depth > 0 ? journal.Target(rel) : rel; }

  std::optional<std::wstring> PathOf(const RegKey& key) const {
    if (key.id < 1 || key.id > static_cast<std::int64_t>(keyPaths.size())) return std::nullopt;
    return keyPaths[static_cast<std::size_t>(key.id - 1)];
  }

  RegKey KeyFor(const std::wstring& rel, bool writable) {
    const std::wstring upper = reg::Upper(rel);
    auto found = ids.find(upper);
    if (found == ids.end()) {
      keyPaths.push_back(rel);
      found = ids.emplace(upper, static_cast<std::int64_t>(keyPaths.size())).first;
    }
    return RegKey{found->second, writable};
  }

  // The key's values in creation order; an error of the registry is the program's error.
  std::vector<reg::RawValue> OrderedValues(const std::wstring& target, bool withData) {
    WriteHeldBeforeReading(target);
    HKEY key = keys.Handle(Full(target), false);
    if (key == nullptr) return {};
    std::vector<reg::RawValue> values;
    if (const LONG rc = reg::EnumValues(key, withData, values); rc != ERROR_SUCCESS) Unreadable(target, rc);
    if (const std::set<std::wstring>* hidden = Hidden(target)) {
      std::erase_if(values, [&](const reg::RawValue& v) { return hidden->contains(reg::Upper(v.name)); });
    }
    static const std::vector<std::wstring> kNone;
    const auto found = fresh.find(reg::Upper(target));
    order.Sort(target, values, found != fresh.end() ? found->second.pending : kNone);
    return values;
  }

  // The values of the key that the last switch left for late readers, which the program's own
  // reads pass over; null when there are none.
  const std::set<std::wstring>* Hidden(const std::wstring& target) {
    const auto found = journal.Hidden().find(reg::Upper(target));
    return found != journal.Hidden().end() && !found->second.empty() ? &found->second : nullptr;
  }

  // Writes a value in place, adding its name to the order record when it is new. The key must
  // exist.
  LONG PutValue(const std::wstring& target, const std::wstring& name, DWORD type, std::string_view data) {
    HKEY key = keys.Handle(Full(target), true);
    if (key == nullptr) return ERROR_FILE_NOT_FOUND;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_FILE_NOT_FOUND) {
      const std::wstring names[] = {name};
      if (const LONG rc = order.Append(target, names); rc != ERROR_SUCCESS) return rc;
    }
    return reg::Set(key, name, type, data);
  }

  // Writes the names of the values created in the transaction's own keys into their order
  // records. On failure, the name of a value whose place could not be recorded.
  std::optional<std::wstring> WritePendingOrder() {
    for (auto& [upper, key] : fresh) {
      if (key.pending.empty()) continue;
      if (order.Append(key.target, key.pending) != ERROR_SUCCESS) return key.pending.front();
      key.pending.clear();
    }
    return std::nullopt;
  }

  LONG RemoveKey(const std::wstring& target) {
    ++epoch;
    keys.Forget();
    order.Forget();
    const std::wstring upper = reg::Upper(target);
    for (auto it = fresh.begin(); it != fresh.end();) {
      it = reg::IsAtOrBelow(it->first, upper) ? fresh.erase(it) : std::next(it);
    }
    const LONG rc = reg::DeleteTree(Full(target));
    if (rc == ERROR_SUCCESS) reg::DeleteTree(order.Full(target));
    return rc;
  }

  // ---- the lock ----

  void Lock() {
    if (lockDepth == 0) {
      const DWORD rc = ::WaitForSingleObject(mutex, kBusyTimeoutMs);
      if (rc != WAIT_OBJECT_0 && rc != WAIT_ABANDONED) Busy();
      lockDepth = 1;
      journal.ForgetLeftovers();
      try {
        journal.Recover(readableChanged);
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

  // Leaves the outermost transaction.
  void EndTransaction() {
    ++epoch;
    fresh.clear();
    marks.clear();
    depth = 0;
    Forget();
    Unlock();
  }

  void Forget() {
    keys.Forget();
    order.Forget();
  }
};

WinRegistry::WinRegistry(std::string_view base, std::function<void()> readableChanged)
    : impl_(std::make_unique<Impl>(RelativePath(base), std::move(readableChanged))) {
  const std::wstring& root = impl_->keys.Base();
  if (!root.empty()) {
    reg::Hkey key;
    if (reg::Create(root, key) != ERROR_SUCCESS) {
      throw AppError(
          FormatText(Ansi("Невозможно открыть раздел реестра \"%s\""), "HKEY_LOCAL_MACHINE\\" + std::string(base)));
    }
  }
  // One lock per store for every process of the program; the name cannot hold backslashes.
  std::wstring name = L"Global\\TarvexWebConfig.Store." + reg::Upper(root);
  std::replace(name.begin() + 7, name.end(), L'\\', L'/');
  impl_->mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
  if (impl_->mutex == nullptr) impl_->mutex = ::CreateMutexW(nullptr, FALSE, name.substr(7).c_str());
  if (impl_->mutex == nullptr) Busy();
  impl_->Lock();
  impl_->Unlock();
}

WinRegistry::~WinRegistry() {
  while (impl_->depth > 0) RollbackTransaction();
  impl_->Forget();
  if (impl_->mutex != nullptr) ::CloseHandle(impl_->mutex);
}

std::optional<RegKey> WinRegistry::OpenKey(std::string_view path) {
  const std::wstring rel = RelativePath(path);
  if (impl_->depth > 0) {
    ++impl_->epoch;
    if (impl_->journal.IsStaged(rel)) {
      if (impl_->journal.MakeStaged(rel) != ERROR_SUCCESS) return std::nullopt;
    } else if (!impl_->journal.IsOwn(rel)) {
      // The highest key that does not exist yet is recorded as created.
      std::wstring prefix;
      for (const std::string_view part : SplitKeyPath(path)) {
        prefix = reg::Join(prefix, reg::WideFromAnsi(part));
        if (reg::Exists(impl_->Full(prefix))) continue;
        if (impl_->journal.RecordCreated(prefix) != ERROR_SUCCESS) return std::nullopt;
        break;
      }
    }
  }
  const std::wstring target = impl_->Target(rel);
  const std::string descriptor = reg::Upper(target) == reg::Upper(kAccountsKey) ? reg::SecretKeyDescriptor() : "";
  if (impl_->keys.Handle(impl_->Full(target), true, /*create=*/true, descriptor) == nullptr) return std::nullopt;
  return impl_->KeyFor(rel, true);
}

std::optional<RegKey> WinRegistry::OpenKeyReadOnly(std::string_view path) {
  const std::wstring rel = RelativePath(path);
  if (impl_->keys.Handle(impl_->Full(impl_->Target(rel)), false) == nullptr) return std::nullopt;
  return impl_->KeyFor(rel, false);
}

bool WinRegistry::DeleteKey(std::string_view path) {
  const std::wstring rel = RelativePath(path);
  const std::wstring upper = reg::Upper(rel);
  const std::wstring own = reg::Upper(kOwnKey);
  // The store's root and the program's own keys stay.
  if (rel.empty() || reg::IsAtOrBelow(upper, own) || reg::IsAtOrBelow(own, upper)) return false;
  RegistryTransaction transaction(*this);
  ++impl_->epoch;
  if (!reg::Exists(impl_->Full(impl_->Target(rel)))) return false;
  if (impl_->journal.IsOwn(rel)) {
    if (impl_->RemoveKey(impl_->Target(rel)) != ERROR_SUCCESS) return false;
  } else if (impl_->journal.Stage(rel) != ERROR_SUCCESS) {
    return false;
  }
  transaction.Commit();
  return true;
}

std::vector<std::string> WinRegistry::GetValueNames(const RegKey& key) {
  const auto rel = impl_->PathOf(key);
  if (!rel) return {};
  const std::vector<reg::RawValue> values = impl_->OrderedValues(impl_->Target(*rel), false);
  std::vector<std::string> names;
  names.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) names.push_back(ProgramName(values[i].name, i));
  return names;
}

std::optional<RegValue> WinRegistry::ReadValue(const RegKey& key, std::string_view name) {
  const auto rel = impl_->PathOf(key);
  if (!rel) return std::nullopt;
  const std::wstring target = impl_->Target(*rel);
  impl_->WriteHeldBeforeReading(target);
  HKEY handle = impl_->keys.Handle(impl_->Full(target), false);
  if (handle == nullptr) return std::nullopt;
  reg::RawValue raw;
  const std::wstring wideName = reg::WideFromAnsi(name);
  if (const auto* hidden = impl_->Hidden(target); hidden != nullptr && hidden->contains(reg::Upper(wideName))) {
    return std::nullopt;
  }
  const LONG rc = reg::Query(handle, wideName, raw);
  if (rc == ERROR_FILE_NOT_FOUND) return std::nullopt;
  if (rc != ERROR_SUCCESS) throw AppError(FormatText("Failed to get data for '%s'", name));
  return ProgramValue(std::move(raw), name);
}

RegEntries WinRegistry::ReadValues(const RegKey& key, bool withNames) {
  const auto rel = impl_->PathOf(key);
  if (!rel) return {};
  std::vector<reg::RawValue> values = impl_->OrderedValues(impl_->Target(*rel), true);
  RegEntries entries;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string name = ProgramName(values[i].name, i);
    const RegValue value = ProgramValue(std::move(values[i]), name);
    entries.Add(withNames ? std::string_view(name) : std::string_view(), AnsiUpperCase(name), value.type, value.data);
  }
  return entries;
}

void WinRegistry::WriteValue(const RegKey& key, std::string_view name, const RegValue& value) {
  const auto rel = impl_->PathOf(key);
  if (!key.writable || !rel) throw AppError(FormatText("Failed to set data for '%s'", name));
  std::wstring wideName = reg::WideFromAnsi(name);
  const bool isText = value.type == RegType::String || value.type == RegType::ExpandString;
  std::string data = isText ? reg::AsBytes(reg::WideFromAnsi(value.data)) : value.data;
  if (impl_->depth > 0) {
    // Into a key of the transaction's own: held until the commit.
    if (const Impl::Resolved& own = impl_->Resolve(key.id, *rel); own.own) {
      if (own.key == nullptr) throw AppError(FormatText("Failed to set data for '%s'", name));
      own.key->Add(std::move(wideName), static_cast<DWORD>(value.type), std::move(data));
      return;
    }
  }
  const std::wstring target = impl_->Target(*rel);
  if (impl_->Hidden(target) != nullptr) {
    // A value written in place among hidden ones: they go first, so that none hides it.
    RegistryTransaction transaction(*this);
    impl_->journal.ReviewLeftovers(/*dropNow=*/true);
    transaction.Commit();
  }
  if (impl_->depth > 0) {
    HKEY handle = impl_->keys.Handle(impl_->Full(target), false);
    std::optional<reg::RawValue> old;
    if (handle != nullptr) {
      reg::RawValue raw;
      const LONG rc = reg::Query(handle, wideName, raw);
      if (rc == ERROR_SUCCESS) {
        old = std::move(raw);
      } else if (rc != ERROR_FILE_NOT_FOUND) {
        throw AppError(FormatText("Failed to set data for '%s'", name));
      }
    }
    if (impl_->journal.RecordValue(target, wideName, old) != ERROR_SUCCESS) {
      throw AppError(FormatText("Failed to set data for '%s'", name));
    }
  }
  if (impl_->PutValue(target, wideName, static_cast<DWORD>(value.type), data) != ERROR_SUCCESS) {
    throw AppError(FormatText("Failed to set data for '%s'", name));
  }
}

void WinRegistry::BeginTransaction(Access) {
  // Reads take the lock too: what a transaction reads is then one state among the program's
  // own processes.
  if (impl_->depth == 0) {
    impl_->Lock();
  } else {
    impl_->marks.push_back(impl_->journal.Position());
  }
  ++impl_->depth;
  ++impl_->epoch;
}

void WinRegistry::CommitTransaction() {
  if (impl_->depth == 0) return;
  if (impl_->depth > 1) {
    impl_->marks.pop_back();
    --impl_->depth;
    return;
  }
  // The order of the values created in the transaction's own keys is written before the commit
  // point: a death before that undoes the keys with their order.
  if (const auto unplaced = impl_->WritePendingOrder()) {
    const std::string name = reg::AnsiFromWide(*unplaced).value_or("?");
    RollbackTransaction();
    throw AppError(FormatText("Failed to set data for '%s'", name));
  }
  try {
    impl_->journal.Commit(
        [&](const std::wstring& target) -> const RegistryJournal::Names* {
          const auto found = impl_->fresh.find(reg::Upper(target));
          return found != impl_->fresh.end() ? &found->second.names : nullptr;
        },
        [&](std::vector<RegistryJournal::Carried>& carried) { return impl_->WriteAllHeld(carried); });
  } catch (...) {
    impl_->EndTransaction();
    throw;
  }
  impl_->EndTransaction();
}

void WinRegistry::RollbackTransaction() {
  if (impl_->depth == 0) return;
  if (impl_->depth > 1) {
    const RegistryJournal::Mark mark = impl_->marks.back();
    impl_->marks.pop_back();
    impl_->journal.UndoTo(mark);
    ++impl_->epoch;
    // Keys that are no longer the transaction's own are no longer fresh: what was held for them
    // went with them.
    for (auto it = impl_->fresh.begin(); it != impl_->fresh.end();) {
      it = reg::Exists(impl_->Full(it->second.target)) ? std::next(it) : impl_->fresh.erase(it);
    }
    impl_->Forget();
    --impl_->depth;
    return;
  }
  try {
    impl_->journal.Rollback();
  } catch (...) {
    // What could not be undone now is undone at the next transaction or start.
  }
  impl_->EndTransaction();
}
