// A store that passes everything to a real one, but can refuse to open chosen keys or fail on
// a chosen write, as a store without rights or with a full disk would. It counts the writes and
// the transactions they fall in.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/PlatformServices.h"
#include "platform/Registry.h"

class FaultyRegistry final : public Registry {
 public:
  explicit FaultyRegistry(Registry& inner) : inner_(inner) {}
  // A faulty store that owns the store it passes to.
  explicit FaultyRegistry(std::unique_ptr<Registry> inner) : owned_(std::move(inner)), inner_(*owned_) {}
  std::string refusedKey;  // OpenKey of this path (compared case-insensitively) fails
  int failingWrite = -1;   // the write with this number (from 0) raises
  int writes = 0;
  int writesOutsideTransactions = 0;
  int transactions = 0;  // outermost ones begun

  std::optional<RegKey> OpenKey(std::string_view path) override {
    if (!refusedKey.empty() && AnsiSameText(path, refusedKey)) return std::nullopt;
    return inner_.OpenKey(path);
  }
  std::optional<RegKey> OpenKeyReadOnly(std::string_view path) override { return inner_.OpenKeyReadOnly(path); }
  bool DeleteKey(std::string_view path) override { return inner_.DeleteKey(path); }
  std::vector<std::string> GetValueNames(const RegKey& key) override { return inner_.GetValueNames(key); }
  std::optional<RegValue> ReadValue(const RegKey& key, std::string_view name) override {
    return inner_.ReadValue(key, name);
  }
  void WriteValue(const RegKey& key, std::string_view name, const RegValue& value) override {
    if (depth_ == 0) ++writesOutsideTransactions;
    if (writes++ == failingWrite) throw AppError(FormatText("Failed to set data for '%s'", name));
    inner_.WriteValue(key, name, value);
  }
  void BeginTransaction(Access access) override {
    inner_.BeginTransaction(access);
    if (depth_++ == 0) ++transactions;
  }
  void CommitTransaction() override {
    --depth_;
    inner_.CommitTransaction();
  }
  void RollbackTransaction() override {
    if (depth_ > 0) --depth_;
    inner_.RollbackTransaction();
  }

 private:
  std::unique_ptr<Registry> owned_;
  Registry& inner_;
  int depth_ = 0;
};

// A store provider whose stores are the system's, each refusing to open the key for writing.
inline StoreProvider RefusingToOpen(std::string key) {
  return [key](const MachineRoot& root) -> std::unique_ptr<Registry> {
    auto store = std::make_unique<FaultyRegistry>(OpenSystemStore(root));
    store->refusedKey = key;
    return store;
  };
}
