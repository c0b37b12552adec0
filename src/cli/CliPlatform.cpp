/*
 * Gathers the machine root, host resolver and process runner into one value, whose root then
 * locates the store.
 */
#include "CliPlatform.h"

#include "platform/HostResolver.h"
#include "platform/ProcessRunner.h"
#include "platform/SqliteRegistry.h"

PlatformServices SystemPlatform() {
  return PlatformServices{MachineRoot::FromEnvironment(), SystemHostResolver(), SystemProcessRunner()};
}

std::unique_ptr<Registry> OpenStore(const PlatformServices& platform) { return OpenMachineStore(platform.root); }
