// A store held in memory alone, with the same rules as the machine-wide one: key and value names
// compared by their ANSI capitals, values in creation order, a rewritten value keeping its place
// and its first name. Writing a configuration into it first shows what writing it into the real
// store would leave there, without touching the real store.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Registry.h"

class MemoryRegistry final : public Registry {
 public:
  std::optional<RegKey> OpenKey(std::string_view path) override;
  std::optional<RegKey> OpenKeyReadOnly(std::string_view path) override;
  bool DeleteKey(std::string_view path) override;
  std::vector<std::string> GetValueNames(const RegKey& key) override;
  std::optional<RegValue> ReadValue(const RegKey& key, std::string_view name) override;
  void WriteValue(const RegKey& key, std::string_view name, const RegValue& value) override;
  // Everything is written at once here; a transaction has nothing to hold back.
  void BeginTransaction(Access) override {}
  void CommitTransaction() override {}
  void RollbackTransaction() override {}

 private:
  struct Key {
    std::string path;  // the folded path, parts joined by backslashes
    std::vector<std::pair<std::string, RegValue>> values;
    std::unordered_map<std::string, std::size_t> byFold;
  };
  static std::string FoldedPath(std::string_view path);
  Key* Find(const RegKey& key);

  std::map<std::string, std::int64_t> ids_;  // folded path -> key id
  std::unordered_map<std::int64_t, Key> keys_;
  std::int64_t nextId_ = 1;
};
