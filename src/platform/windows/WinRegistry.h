// The machine-wide store on Windows: the registry branch HKEY_LOCAL_MACHINE itself, through the
// wide-character calls of Win32, texts converted in the machine's ANSI code page as an ANSI
// program's are (the server's bytes on any Windows; on a Russian one, code page 1251).
//
// Two things the registry does not give are kept by the program beside the server's keys, under
// "Software\Kestrine\TarvexWebConfig" (which the program never deletes):
//
// - ValueOrder\<key path>: the order in which the program created the key's values
//   (ValueOrder.h).
// - Journal: the recovery record of the open write transaction, with the switch of the keys it
//   replaces (RegistryJournal.h): the server, which does not know the journal, reads the old
//   accounts or the new ones, each with its details, and a save that reached its commit point is
//   finished by the next process if its own was cut short.
//
// Write transactions of all the program's processes are serialised by a named mutex; a process
// that dies holding it leaves it abandoned, and the next owner recovers.
//
// A value whose name the ANSI code page cannot hold is listed by its place ("<значение №3>"),
// so that it blocks nothing; writing the key anew (an import) replaces it.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/Registry.h"

class WinRegistry final : public Registry {
 public:
  // The store below `base`, a key path under HKEY_LOCAL_MACHINE (ANSI code page): empty for the
  // branch itself. Recovers what a process that died inside a transaction left behind;
  // `readableChanged` is called whenever a recovery changed what the server may have read.
  explicit WinRegistry(std::string_view base, std::function<void()> readableChanged = {});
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
