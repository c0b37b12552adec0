// The machine-wide store on Windows: the registry branch HKEY_LOCAL_MACHINE itself, through the
// wide-character calls of Win32 with the program's own code page 1251 conversion.
//
// Two things the registry does not give are kept by the program beside the server's keys, under
// "Software\Kestrine\TarvexWebConfig" (which the program never deletes):
//
// - ValueOrder\<key path>: the order in which the program created the key's values, as
//   REG_BINARY pieces "n00000000", "n00000001", ... each holding names (UTF-16, each followed by
//   a zero); a name listed twice ranks by its last place. Windows lists a key's values about in
//   creation order, Wine by name; names are listed in this order, values that others created
//   after them in the registry's own order.
// - Journal: the recovery record of the open write transaction. Before a key is deleted, created
//   or a value rewritten inside a transaction, a numbered record of what stood there before is
//   written, and marked complete last ("Done"); a key about to be deleted is copied whole into
//   its record, packed into a few REG_BINARY pieces. Keys at or below a key so recorded are the
//   transaction's own: writing into them needs no further record, and the order of their new
//   values is written in pieces at the commit. Commit writes "State" into the journal, then
//   deletes it; so does a rollback after undoing the records newest first. A journal without
//   "State" belongs to a process that died: the next transaction or the next opening of the
//   store undoes its complete records, newest first, so the keys hold exactly what they held
//   before. Undoing is idempotent, so a death during recovery is recovered again.
//
// Write transactions of all the program's processes are serialised by a named mutex; a process
// that dies holding it leaves it abandoned, and the next owner recovers. Other programs (the
// server) do not take part: they may see a save half done while it runs, or until the next start
// of the program after a save was cut short.
#pragma once

#include <memory>
#include <string_view>

#include "platform/Registry.h"

class WinRegistry final : public Registry {
 public:
  // The store below `base`, a key path under HKEY_LOCAL_MACHINE (code page 1251): empty for the
  // branch itself. Recovers what a process that died inside a transaction left behind.
  explicit WinRegistry(std::string_view base);
  ~WinRegistry() override;
  WinRegistry(const WinRegistry&) = delete;
  WinRegistry& operator=(const WinRegistry&) = delete;

  std::optional<RegKey> OpenKey(std::string_view path) override;
  std::optional<RegKey> OpenKeyReadOnly(std::string_view path) override;
  bool DeleteKey(std::string_view path) override;
  std::vector<std::string> GetValueNames(const RegKey& key) override;
  RegEntries ReadValues(const RegKey& key, bool withNames = true) override;
  std::optional<RegValue> ReadValue(const RegKey& key, std::string_view name) override;
  void WriteValue(const RegKey& key, std::string_view name, const RegValue& value) override;
  void BeginTransaction(Access access) override;
  void CommitTransaction() override;
  void RollbackTransaction() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
