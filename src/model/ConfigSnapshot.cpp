/*
 * Copies accounts and settings between the live list and plain data; loading reads the revision
 * and the values inside one read transaction, so they describe the same state.
 */
#include "ConfigSnapshot.h"

#include "platform/Registry.h"

ConfigSnapshot SnapshotOf(const TUserListClass& users, const GeneralSettings& settings) {
  ConfigSnapshot snapshot;
  snapshot.users.reserve(users.Items.size());
  for (const auto& user : users.Items) snapshot.users.push_back(*user);
  snapshot.settings = settings;
  return snapshot;
}

void FillList(TUserListClass& list, const std::vector<TUserItem>& users) {
  list.Clear();
  for (const TUserItem& user : users) list.AddUser(TUserItem(user));
}

StoredConfiguration LoadStoredConfiguration(Registry& store) {
  RegistryTransaction snapshot(store, Registry::Access::Read);
  StoredConfiguration stored;
  stored.revision = ReadStoreRevision(store);
  TUserListClass users;
  users.LoadFromRegistry(store);
  // Where LoadGeneralSettings gives nothing, default-constructed settings take their place.
  stored.snapshot = SnapshotOf(users, LoadGeneralSettings(store).value_or(GeneralSettings{}));
  snapshot.Commit();
  return stored;
}
