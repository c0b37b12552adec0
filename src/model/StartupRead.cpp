#include "StartupRead.h"

#include "platform/Registry.h"

StartupRead ReadAtStartup(const MachineRoot& root, const StoreProvider& openStore) {
  StartupRead read;
  read.hasRights = HasAdminRights(root);
  if (!read.hasRights) return read;
  read.store = openStore(root);
  RegistryTransaction snapshot(*read.store, Registry::Access::Read);
  read.accountsLoaded = read.users.LoadFromRegistry(*read.store);
  if (!read.accountsLoaded) return read;
  read.settings = LoadGeneralSettings(*read.store);
  read.revision = ReadStoreRevision(*read.store);
  snapshot.Commit();
  return read;
}

std::future<StartupRead> BeginReadAtStartup(const MachineRoot& root, const StoreProvider& openStore) {
  // Both policies: where no thread can be had, the read runs when its result is asked for.
  return std::async(std::launch::async | std::launch::deferred, ReadAtStartup, root, openStore);
}
