#include "platform/windows/RegistryJournal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/RegistryJournalCodec.h"
#include "platform/windows/SystemReason.h"

namespace {

// Kinds of record.
constexpr DWORD kCreatedKey = 1;   // a key that did not exist: undone by deleting it
constexpr DWORD kValueBefore = 3;  // a value about to be written, or that it did not exist

constexpr std::wstring_view kNewSuffix = L".TarvexWebConfig-new";
constexpr std::wstring_view kOldSuffix = L".TarvexWebConfig-old";

// The accounts key of the server's layout and the key of their details ("<name>$Type", ...):
// switched after its details, carrying none.
constexpr std::wstring_view kDetailsSuffix = L"Info";

constexpr std::size_t kPieceBytes = 64 * 1024;

std::wstring Numbered(wchar_t prefix, std::size_t n) {
  return reg::FromU16(journal_codec::Numbered(static_cast<char16_t>(prefix), n));
}

std::string NameList(const std::vector<std::wstring>& names) {
  std::string bytes;
  for (const std::wstring& name : names) journal_codec::AppendName(bytes, reg::U16(name));
  return bytes;
}

std::vector<std::wstring> NamesOf(std::string_view bytes) {
  std::vector<std::wstring> names;
  for (const std::u16string& name : journal_codec::SplitNames(bytes)) names.push_back(reg::FromU16(name));
  return names;
}

// A list of names kept in the journal in pieces "<prefix>00000000"... under the value names
// given; read back whole.
LONG WriteList(HKEY journal, wchar_t prefix, std::size_t index, const std::vector<std::wstring>& names) {
  std::vector<std::u16string> list;
  list.reserve(names.size());
  for (const std::wstring& name : names) list.push_back(reg::U16(name));
  const std::vector<std::string> pieces = journal_codec::PackNames(list, kPieceBytes);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const LONG rc = reg::Set(journal, Numbered(prefix, index * 10000 + i), REG_BINARY, pieces[i]);
    if (rc != ERROR_SUCCESS) return rc;
  }
  return reg::SetDword(journal, Numbered(prefix, index * 10000 + 9999), static_cast<DWORD>(pieces.size()));
}

std::optional<std::vector<std::wstring>> ReadList(HKEY journal, wchar_t prefix, std::size_t index) {
  const auto count = reg::QueryDword(journal, Numbered(prefix, index * 10000 + 9999));
  if (!count) return std::nullopt;
  std::vector<std::wstring> names;
  for (DWORD i = 0; i < *count; ++i) {
    const auto piece = reg::QueryOrNothing(journal, Numbered(prefix, index * 10000 + i));
    if (!piece) return std::nullopt;
    for (std::wstring& name : NamesOf(piece->data)) names.push_back(std::move(name));
  }
  return names;
}

[[noreturn]] void Fail(std::string_view what, LONG rc) {
  throw AppError(std::string(what) + ": " + SystemReason(static_cast<DWORD>(rc)));
}

std::string StoreText() { return Ansi("Хранилище параметров HKEY_LOCAL_MACHINE"); }

}  // namespace

std::wstring RegistryJournal::NewPath(const std::wstring& live) { return live + std::wstring(kNewSuffix); }
std::wstring RegistryJournal::OldPath(const std::wstring& live) { return live + std::wstring(kOldSuffix); }

std::wstring RegistryJournal::Target(const std::wstring& rel) const {
  const std::wstring upper = reg::Upper(rel);
  for (const Staged& s : staged_) {
    if (reg::IsAtOrBelow(upper, s.upper)) return NewPath(s.live) + rel.substr(s.live.size());
  }
  return rel;
}

bool RegistryJournal::IsStaged(const std::wstring& rel) const {
  const std::wstring upper = reg::Upper(rel);
  return std::any_of(staged_.begin(), staged_.end(), [&](const Staged& s) { return reg::IsAtOrBelow(upper, s.upper); });
}

bool RegistryJournal::IsOwn(const std::wstring& rel) const {
  const std::wstring upper = reg::Upper(rel);
  return IsStaged(rel) || std::any_of(covered_.begin(), covered_.end(),
                                      [&](const std::wstring& c) { return !c.empty() && reg::IsAtOrBelow(upper, c); });
}

LONG RegistryJournal::OpenJournal() {
  if (open_) return ERROR_SUCCESS;
  reg::Hkey journal;
  const LONG rc = reg::Create(full_, journal);
  if (rc == ERROR_SUCCESS) open_ = true;
  return rc;
}

LONG RegistryJournal::WriteStagedList() {
  HKEY journal = keys_.Handle(full_, true);
  if (journal == nullptr) return ERROR_FILE_NOT_FOUND;
  std::vector<std::wstring> names;
  for (const Staged& s : staged_) names.push_back(s.live);
  return reg::Set(journal, L"Staged", REG_BINARY, NameList(names));
}

LONG RegistryJournal::WriteRecord(DWORD kind, const std::wstring& rel, const std::function<LONG(HKEY)>& fill) {
  if (const LONG rc = OpenJournal(); rc != ERROR_SUCCESS) return rc;
  const std::size_t n = covered_.size();
  reg::Hkey record;
  if (const LONG rc = reg::Create(reg::Join(full_, Numbered(L'r', n)), record); rc != ERROR_SUCCESS) return rc;
  // The record is counted before it is complete, so that undoing finds and removes it.
  covered_.push_back(std::wstring());
  LONG rc = reg::SetDword(record.Get(), L"Kind", kind);
  if (rc == ERROR_SUCCESS) rc = reg::Set(record.Get(), L"Path", REG_BINARY, reg::AsBytes(rel));
  if (rc == ERROR_SUCCESS) rc = fill(record.Get());
  if (rc == ERROR_SUCCESS) rc = reg::SetDword(record.Get(), L"Done", 1);
  if (rc == ERROR_SUCCESS && kind == kCreatedKey) covered_.back() = reg::Upper(rel);
  return rc;
}

LONG RegistryJournal::RecordCreated(const std::wstring& rel) {
  return WriteRecord(kCreatedKey, rel, [](HKEY) { return LONG{ERROR_SUCCESS}; });
}

LONG RegistryJournal::RecordValue(const std::wstring& rel, const std::wstring& name,
                                  const std::optional<reg::RawValue>& old) {
  return WriteRecord(kValueBefore, rel, [&](HKEY record) {
    LONG rc = reg::Set(record, L"Name", REG_BINARY, reg::AsBytes(name));
    if (rc == ERROR_SUCCESS) rc = reg::SetDword(record, L"Existed", old ? 1 : 0);
    if (rc == ERROR_SUCCESS && old) rc = reg::SetDword(record, L"Type", old->type);
    if (rc == ERROR_SUCCESS && old) rc = reg::Set(record, L"Data", REG_BINARY, old->data);
    return rc;
  });
}

LONG RegistryJournal::Stage(const std::wstring& rel) {
  if (const LONG rc = OpenJournal(); rc != ERROR_SUCCESS) return rc;
  // A new key that a recovered journal may have left is nobody's. The old key of the switch
  // before stays for the readers that still hold it, until this switch replaces it.
  if (const LONG rc = reg::DeleteTree(keys_.Full(NewPath(rel))); rc != ERROR_SUCCESS) return rc;
  for (const std::wstring& leftover : {NewPath(rel), OldPath(rel)}) {
    if (const LONG rc = reg::DeleteTree(order_.Full(leftover)); rc != ERROR_SUCCESS) return rc;
  }
  keys_.Forget();
  staged_.push_back(Staged{rel, reg::Upper(rel), false});
  const LONG rc = WriteStagedList();
  if (rc != ERROR_SUCCESS) staged_.pop_back();
  return rc;
}

LONG RegistryJournal::MakeStaged(const std::wstring& rel) {
  const std::wstring upper = reg::Upper(rel);
  for (Staged& s : staged_) {
    if (!reg::IsAtOrBelow(upper, s.upper) || s.made) continue;
    // The new key takes the live key's protection.
    std::string descriptor;
    if (HKEY live = keys_.Handle(keys_.Full(s.live), false)) {
      if (const LONG rc = reg::ReadDescriptor(live, descriptor); rc != ERROR_SUCCESS) return rc;
    }
    reg::Hkey made;
    if (const LONG rc = reg::Create(keys_.Full(NewPath(s.live)), made, descriptor); rc != ERROR_SUCCESS) return rc;
    // An order record of its own, even empty: the switch replaces the live key's with it.
    if (const LONG rc = order_.Ensure(NewPath(s.live)); rc != ERROR_SUCCESS) return rc;
    s.made = true;
  }
  return ERROR_SUCCESS;
}

void RegistryJournal::UndoRecords(std::size_t first, std::size_t count) {
  for (std::size_t n = count; n-- > first;) {
    reg::Hkey record;
    if (reg::Open(reg::Join(full_, Numbered(L'r', n)), KEY_READ, record) != ERROR_SUCCESS) continue;
    const auto done = reg::QueryDword(record.Get(), L"Done");
    const auto kind = reg::QueryDword(record.Get(), L"Kind");
    const auto path = reg::QueryOrNothing(record.Get(), L"Path");
    // An incomplete record: its change was not made.
    if (!done || *done != 1 || !kind || !path) continue;
    const std::wstring rel(reg::AsWide(path->data));
    if (*kind == kCreatedKey) {
      keys_.Forget();
      reg::DeleteTree(keys_.Full(rel));
      reg::DeleteTree(order_.Full(rel));
    } else if (*kind == kValueBefore) {
      const auto name = reg::QueryOrNothing(record.Get(), L"Name");
      if (!name) continue;
      const std::wstring valueName(reg::AsWide(name->data));
      reg::Hkey key;
      if (reg::Create(keys_.Full(rel), key) != ERROR_SUCCESS) continue;
      if (reg::QueryDword(record.Get(), L"Existed").value_or(0) != 0) {
        const auto type = reg::QueryDword(record.Get(), L"Type");
        const auto data = reg::QueryOrNothing(record.Get(), L"Data");
        if (type && data) reg::Set(key.Get(), valueName, *type, data->data);
      } else {
        reg::DeleteValue(key.Get(), valueName);
      }
    }
  }
  keys_.Forget();
  order_.Forget();
  for (std::size_t n = count; n-- > first;) reg::DeleteTree(reg::Join(full_, Numbered(L'r', n)));
}

void RegistryJournal::DropStaged(const Staged& staged) {
  keys_.Forget();
  reg::DeleteTree(keys_.Full(NewPath(staged.live)));
  reg::DeleteTree(order_.Full(NewPath(staged.live)));
}

void RegistryJournal::UndoTo(Mark mark) {
  UndoRecords(mark.records, covered_.size());
  covered_.resize(std::min(mark.records, covered_.size()));
  if (staged_.size() > mark.staged) {
    for (std::size_t i = mark.staged; i < staged_.size(); ++i) DropStaged(staged_[i]);
    staged_.resize(mark.staged);
    WriteStagedList();
  }
}

LONG RegistryJournal::Carry(std::size_t details, std::size_t accounts, const Written& written, Carried& carried) {
  carried.target = NewPath(staged_[details].live);
  reg::Hkey oldAccounts, oldDetails;
  if (reg::Open(keys_.Full(staged_[accounts].live), KEY_READ, oldAccounts) != ERROR_SUCCESS ||
      reg::Open(keys_.Full(staged_[details].live), KEY_READ, oldDetails) != ERROR_SUCCESS) {
    return ERROR_SUCCESS;  // nothing old to carry
  }
  if (!staged_[accounts].made) return ERROR_SUCCESS;
  // What the transaction wrote into the new keys is known without asking the registry.
  static const Names kNone;
  const Names* staying = written(NewPath(staged_[accounts].live));
  const Names* newNames = written(carried.target);
  if (staying == nullptr) staying = &kNone;
  if (newNames == nullptr) newNames = &kNone;
  std::vector<reg::RawValue> before;
  if (const LONG rc = reg::EnumValues(oldAccounts.Get(), false, before); rc != ERROR_SUCCESS) return rc;
  Names leaving;
  for (const reg::RawValue& v : before) {
    if (std::wstring upper = reg::Upper(v.name); !staying->contains(upper)) leaving.insert(std::move(upper));
  }
  if (leaving.empty()) return ERROR_SUCCESS;
  // One pass over the old details, with their data.
  std::vector<reg::RawValue> old;
  if (const LONG rc = reg::EnumValues(oldDetails.Get(), true, old); rc != ERROR_SUCCESS) return rc;
  for (reg::RawValue& v : old) {
    // "<account>$<field>"
    const std::size_t dollar = v.name.rfind(L'$');
    if (dollar == std::wstring::npos) continue;
    std::wstring upper = reg::Upper(v.name);
    if (!leaving.contains(upper.substr(0, dollar)) || newNames->contains(upper)) continue;
    carried.values.push_back(NamedValue{std::move(upper), std::move(v)});
  }
  return ERROR_SUCCESS;
}

void RegistryJournal::Commit(const Written& written, const WriteOwn& writeOwn) {
  keys_.Forget();
  // The details keys carry the old details of the accounts that leave.
  std::vector<Carried> carried;
  std::vector<std::size_t> carriedBy;  // the staged details key of each
  LONG rc = ERROR_SUCCESS;
  for (std::size_t d = 0; d < staged_.size() && rc == ERROR_SUCCESS; ++d) {
    for (std::size_t a = 0; a < staged_.size() && rc == ERROR_SUCCESS; ++a) {
      if (staged_[d].made && staged_[d].upper == staged_[a].upper + reg::Upper(kDetailsSuffix)) {
        carried.emplace_back();
        carriedBy.push_back(d);
        rc = Carry(d, a, written, carried.back());
      }
    }
  }
  // Their names, by staged key, before the values go to be written.
  std::map<std::size_t, std::vector<std::wstring>> carriedNames;
  for (std::size_t i = 0; i < carried.size(); ++i) {
    std::vector<std::wstring>& names = carriedNames[carriedBy[i]];
    names.reserve(carried[i].values.size());
    for (const NamedValue& v : carried[i].values) names.push_back(v.value.name);
  }
  if (rc == ERROR_SUCCESS) rc = writeOwn(carried);
  carried.clear();
  if (rc == ERROR_SUCCESS && !open_) return;  // nothing staged nor recorded
  reg::Hkey journalKey;
  if (rc == ERROR_SUCCESS) rc = reg::Open(full_, KEY_READ | KEY_WRITE, journalKey);
  HKEY journal = journalKey.Get();
  for (const auto& [index, names] : carriedNames) {
    if (rc == ERROR_SUCCESS) rc = WriteList(journal, L'c', index, names);
  }
  // Which staged keys were deleted without a new key: the switch removes them.
  std::vector<std::wstring> deleted;
  for (const Staged& s : staged_) {
    if (!s.made) deleted.push_back(s.live);
  }
  if (rc == ERROR_SUCCESS) rc = reg::Set(journal, L"Deleted", REG_BINARY, NameList(deleted));
  // The commit point.
  if (rc == ERROR_SUCCESS) rc = reg::SetDword(journal, L"State", 1);
  if (rc != ERROR_SUCCESS) {
    Rollback();
    Fail(Ansi("Невозможно сохранить изменения в хранилище параметров HKEY_LOCAL_MACHINE"), rc);
  }
  const std::vector<Staged> staged = staged_;
  RollForward(staged, journal, &carriedNames);
  Close();
}

void RegistryJournal::Rollback() {
  if (open_) {
    UndoRecords(0, covered_.size());
    for (const Staged& s : staged_) DropStaged(s);
    Close();
  }
  covered_.clear();
  staged_.clear();
}

bool RegistryJournal::RollForward(const std::vector<Staged>& staged, HKEY journal,
                                  const std::map<std::size_t, std::vector<std::wstring>>* carried) {
  keys_.Forget();
  order_.Forget();
  std::set<std::wstring> deleted;
  if (const auto list = reg::QueryOrNothing(journal, L"Deleted")) {
    for (const std::wstring& name : NamesOf(list->data)) deleted.insert(reg::Upper(name));
  }
  // The details keys first, then the keys whose details they are, then the others.
  std::vector<std::size_t> order(staged.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  const auto rank = [&](std::size_t i) {
    const std::wstring& upper = staged[i].upper;
    for (const Staged& other : staged) {
      if (upper == other.upper + reg::Upper(kDetailsSuffix)) return 0;
      if (other.upper == upper + reg::Upper(kDetailsSuffix)) return 1;
    }
    return 2;
  };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return rank(a) < rank(b); });

  // The live key steps aside as the old one, which readers that opened it keep reading whole;
  // the old key of the switch before goes now (readers have had a whole save to finish it).
  const auto stepAside = [this](const std::wstring& rel, const std::wstring& live) {
    const std::wstring old = keys_.Full(OldPath(rel));
    if (const LONG rc = reg::DeleteTree(old); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
    if (const LONG rc = reg::Rename(live, reg::LastPart(OldPath(rel))); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
  };
  bool changed = false;
  for (const std::size_t i : order) {
    const std::wstring& rel = staged[i].live;
    const std::wstring live = keys_.Full(rel);
    if (deleted.contains(staged[i].upper)) {
      // A key deleted without a new one (a revision the history drops, say) goes, with the old
      // key of a switch before.
      if (reg::Exists(live)) changed = true;
      if (const LONG rc = reg::DeleteTree(live); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
      if (const LONG rc = reg::DeleteTree(keys_.Full(OldPath(rel))); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
      reg::DeleteTree(order_.Full(rel));
      continue;
    }
    const std::wstring fresh = keys_.Full(NewPath(rel));
    if (reg::Exists(fresh)) {
      // A live key here after the first rename was cut short is one another program made
      // meanwhile: it steps aside the same way.
      if (reg::Exists(live)) stepAside(rel, live);
      if (const LONG rc = reg::Rename(fresh, reg::LastPart(rel)); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
      changed = true;
    }
    if (const std::wstring freshOrder = order_.Full(NewPath(rel)); reg::Exists(freshOrder)) {
      reg::DeleteTree(order_.Full(rel));
      if (const LONG rc = reg::Rename(freshOrder, reg::LastPart(rel)); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
    }
  }
  keys_.Forget();
  order_.Forget();

  // The carried details of the accounts that left stay in the details key for a reader who took
  // the old accounts just before the switch, until the next switch of that key takes them away
  // whole (deleting values one by one from a key that readers list would make them skip others);
  // the list of them replaces the one of the switch before (whose values went with the old key).
  if (const LONG rc = reg::DeleteTree(leftovers_); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
  for (std::size_t i = 0; i < staged.size(); ++i) {
    std::optional<std::vector<std::wstring>> read;
    const std::vector<std::wstring>* names = nullptr;
    if (carried != nullptr) {
      const auto found = carried->find(i);
      names = found != carried->end() ? &found->second : nullptr;
    } else if ((read = ReadList(journal, L'c', i))) {
      names = &*read;
    }
    if (names == nullptr || names->empty()) continue;
    reg::Hkey entry;
    LONG rc = reg::Create(reg::Join(leftovers_, Numbered(L'k', i)), entry);
    if (rc == ERROR_SUCCESS) rc = reg::Set(entry.Get(), L"Path", REG_BINARY, reg::AsBytes(staged[i].live));
    if (rc == ERROR_SUCCESS) rc = WriteList(entry.Get(), L'n', 0, *names);
    if (rc != ERROR_SUCCESS) Fail(StoreText(), rc);
  }
  // Read again when the program's reads next need it.
  ForgetLeftovers();
  return changed;
}

void RegistryJournal::Close() {
  keys_.Forget();
  // A journal that cannot be deleted is finished again by the next process: every step of a
  // committed one repeats harmlessly.
  reg::DeleteTree(full_);
  open_ = false;
  covered_.clear();
  staged_.clear();
}

void RegistryJournal::Recover(const std::function<void()>& changed) {
  reg::Hkey journal;
  if (reg::Open(full_, KEY_READ | KEY_WRITE, journal) != ERROR_SUCCESS) return;
  std::vector<Staged> staged;
  if (const auto list = reg::QueryOrNothing(journal.Get(), L"Staged")) {
    for (std::wstring& name : NamesOf(list->data)) {
      std::wstring upper = reg::Upper(name);
      staged.push_back(Staged{std::move(name), std::move(upper), true});
    }
  }
  bool readable = false;
  if (reg::QueryDword(journal.Get(), L"State").has_value()) {
    RollForward(staged, journal.Get());
    // What the dead process committed: it may not have told the server.
    readable = true;
  } else {
    std::vector<std::wstring> records;
    if (const LONG rc = reg::EnumSubKeys(journal.Get(), records); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
    std::size_t count = 0;
    for (const std::wstring& name : records) {
      if (const auto n = journal_codec::NumberOf(reg::U16(name), u'r')) count = std::max(count, *n + 1);
    }
    // Records of changes in place: the server may have read them. That is noted first, so that a
    // recovery cut short after undoing them still tells the server.
    if (count > 0 && reg::SetDword(journal.Get(), L"Tell", 1) != ERROR_SUCCESS) Fail(StoreText(), ERROR_WRITE_FAULT);
    readable = reg::QueryDword(journal.Get(), L"Tell").has_value();
    UndoRecords(0, count);
    for (const Staged& s : staged) DropStaged(s);
  }
  if (readable && changed) changed();
  journal.Close();
  open_ = true;
  Close();
}

const std::map<std::wstring, std::set<std::wstring>>& RegistryJournal::Hidden() {
  if (!reviewed_) ReviewLeftovers();
  return hidden_;
}

void RegistryJournal::ReviewLeftovers(bool dropNow) {
  hidden_.clear();
  reviewed_ = false;
  reg::Hkey list;
  if (reg::Open(leftovers_, KEY_READ, list) != ERROR_SUCCESS) {
    reviewed_ = true;
    return;
  }
  std::vector<std::wstring> entries;
  if (const LONG rc = reg::EnumSubKeys(list.Get(), entries); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
  bool drop = dropNow;
  std::vector<std::pair<std::wstring, std::vector<std::wstring>>> found;
  for (const std::wstring& name : entries) {
    reg::Hkey entry;
    if (reg::Open(reg::Join(leftovers_, name), KEY_READ, entry) != ERROR_SUCCESS) continue;
    const auto path = reg::QueryOrNothing(entry.Get(), L"Path");
    const auto names = ReadList(entry.Get(), L'n', 0);
    if (!path || !names) continue;  // written under the lock, whole, before its switch ended
    found.emplace_back(std::wstring(reg::AsWide(path->data)), *names);
  }
  list.Close();
  if (drop) {
    // Removed from the details key before the list goes: a death on the way leaves the list.
    for (const auto& [rel, names] : found) {
      reg::Hkey details;
      if (reg::Open(keys_.Full(rel), KEY_READ | KEY_WRITE, details) != ERROR_SUCCESS) continue;
      for (const std::wstring& name : names) {
        if (const LONG rc = reg::DeleteValue(details.Get(), name); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
      }
    }
    if (const LONG rc = reg::DeleteTree(leftovers_); rc != ERROR_SUCCESS) Fail(StoreText(), rc);
    reviewed_ = true;
    return;
  }
  for (auto& [rel, names] : found) {
    std::set<std::wstring>& hidden = hidden_[reg::Upper(rel)];
    for (const std::wstring& name : names) hidden.insert(reg::Upper(name));
  }
  reviewed_ = true;
}
