#include "StartupRead.h"

#include <exception>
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

struct StartupReadAhead::Read {
  Read(MachineRoot from, StoreProvider opener) : root(std::move(from)), openStore(std::move(opener)) {}

  MachineRoot root;
  StoreProvider openStore;
  bool done = false;
  std::optional<StartupRead> result;
  std::exception_ptr error;

  void Run() noexcept {
    try {
      result = ReadAtStartup(root, openStore);
    } catch (...) {
      error = std::current_exception();
    }
    done = true;
  }
};

StartupReadAhead::StartupReadAhead() noexcept = default;
StartupReadAhead::StartupReadAhead(StartupReadAhead&&) noexcept = default;
StartupReadAhead& StartupReadAhead::operator=(StartupReadAhead&& other) noexcept {
  reader_ = std::move(other.reader_);  // waits first for the read that writes into this one's
  read_ = std::move(other.read_);
  return *this;
}
StartupReadAhead::~StartupReadAhead() = default;

StartupRead StartupReadAhead::get() {
  reader_.Join();
  const std::unique_ptr<Read> read = std::move(read_);
  if (!read->done) read->Run();  // no thread could be started
  if (read->error) std::rethrow_exception(read->error);
  return std::move(*read->result);
}

StartupReadAhead BeginReadAtStartup(const MachineRoot& root, const StoreProvider& openStore) {
  StartupReadAhead ahead;
  ahead.read_ = std::make_unique<StartupReadAhead::Read>(root, openStore);
  try {
    ahead.reader_ = HelperThread([read = ahead.read_.get()] { read->Run(); });
  } catch (const std::system_error&) {
    // Without a thread the read runs when its result is asked for.
  }
  return ahead;
}
