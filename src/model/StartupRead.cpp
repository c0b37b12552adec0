#include "StartupRead.h"

#include <future>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/HelperThread.h"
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

StartupReadAhead BeginReadAtStartup(const MachineRoot& root, const StoreProvider& openStore) {
  StartupReadAhead ahead;
  // Shared with the helper's work, which a std::function must be able to copy.
  auto read =
      std::make_shared<std::packaged_task<StartupRead()>>([root, openStore] { return ReadAtStartup(root, openStore); });
  ahead.result_ = read->get_future();
  try {
    ahead.reader_ = HelperThread([read] { (*read)(); });
  } catch (const std::system_error&) {
    // Without a thread the read runs when its result is asked for.
    ahead.result_ = std::async(std::launch::deferred, ReadAtStartup, root, openStore);
  }
  return ahead;
}
