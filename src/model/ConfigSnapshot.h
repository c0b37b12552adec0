// A whole configuration (the eight settings and the accounts) as plain data, and its reading from
// the store with the store's revision: what the merge, the history and the write path compare.
#pragma once

#include <vector>

#include "model/GeneralSettings.h"
#include "model/StoreRevision.h"
#include "model/UserList.h"

class Registry;

struct ConfigSnapshot {
  std::vector<TUserItem> users;
  GeneralSettings settings;

  bool operator==(const ConfigSnapshot&) const = default;
};

ConfigSnapshot SnapshotOf(const TUserListClass& users, const GeneralSettings& settings);
// The other way: `list` made to hold copies of the accounts, in their order.
void FillList(TUserListClass& list, const std::vector<TUserItem>& users);

// The configuration in the store with its revision, read in one state.
struct StoredConfiguration {
  ConfigSnapshot snapshot;
  StoreRevision revision = 0;
};
StoredConfiguration LoadStoredConfiguration(Registry& store);
