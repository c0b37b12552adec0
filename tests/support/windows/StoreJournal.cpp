/*
 * Tells from the registry alone how far an interrupted transaction got, as a short phrase.
 * LeftJournal opens the journal key read-only and judges by which markers and records exist, never
 * by what they contain.
 */
#include "StoreJournal.h"

#include <windows.h>

#include <cwchar>

#include "platform/windows/WideText.h"
#include "platform/windows/WindowsPlatform.h"

namespace {

// No buffer is passed, so only the value's presence is tested.
bool HasValue(HKEY key, const wchar_t* name) {
  return ::RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

}  // namespace

// Read past the store, which would recover on opening: the journal key, its "State" once the
// transaction committed, and its numbered records, each marked "Done" once complete.
std::string LeftJournal(const MachineRoot& root) {
  std::wstring path = Wide(StoreBranch(root));
  // The separator is added only after a non-empty branch; otherwise the path starts directly below
  // HKLM.
  if (!path.empty()) path += L'\\';
  path += L"Software\\Kestrine\\TarvexWebConfig\\Journal";
  HKEY journal = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &journal) != ERROR_SUCCESS) return "no journal";
  const bool committed = HasValue(journal, L"State");
  DWORD records = 0;
  ::RegQueryInfoKeyW(journal, nullptr, nullptr, nullptr, &records, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr);
  bool lastDone = false;
  if (records > 0) {
    wchar_t name[16];
    // Record names count from zero: with 3 records the last is "r00000002", while the phrases
    // below say 3.
    std::swprintf(name, 16, L"r%08lu", static_cast<unsigned long>(records - 1));
    HKEY record = nullptr;
    if (::RegOpenKeyExW(journal, name, 0, KEY_READ, &record) == ERROR_SUCCESS) {
      lastDone = HasValue(record, L"Done");
      ::RegCloseKey(record);
    }
  }
  ::RegCloseKey(journal);
  // Commitment outranks the record count, so it is tested first.
  if (committed) return "committed, journal not yet removed";
  if (records == 0) return "journal without records";
  if (!lastDone) return "writing record " + std::to_string(records);
  return "after record " + std::to_string(records);
}
