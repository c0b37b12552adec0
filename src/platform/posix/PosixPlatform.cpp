// The services of a POSIX system: the registry's stand-in on SQLite under the machine root.
#include "platform/HostResolver.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"
#include "platform/posix/SqliteRegistry.h"

std::unique_ptr<Registry> OpenSystemStore(const MachineRoot& root) { return OpenMachineStore(root); }

PlatformServices MakeSystemPlatform() {
  return PlatformServices{MachineRoot::FromEnvironment(), SystemHostResolver(), SystemProcessRunner(), OpenSystemStore};
}
