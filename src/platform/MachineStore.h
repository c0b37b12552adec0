// The machine-wide store of this operating system: on Windows the registry branch
// HKEY_LOCAL_MACHINE, elsewhere its stand-in under the machine root.
#pragma once

#include <memory>

#include "platform/Registry.h"

class MachineRoot;

// The store of HKEY_LOCAL_MACHINE for the machine root, created when it does not exist yet.
// Raises AppError when it cannot be opened.
std::unique_ptr<Registry> OpenMachineStore(const MachineRoot& root);
