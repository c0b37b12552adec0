// What the Windows platform adds to PlatformServices.h for those who look at the registry
// itself (tests, tools).
#pragma once

#include <string>

#include "platform/MachineRoot.h"

// The key path under HKEY_LOCAL_MACHINE (ANSI code page) that holds the store of the machine
// root: empty for the program as installed (HKEY_LOCAL_MACHINE itself).
std::string StoreBranch(const MachineRoot& root);
