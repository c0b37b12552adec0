// What the program asks of the operating system, in one place: `main` wires the services of the
// system it runs on (MakeSystemPlatform), tests put scripted ones, or a faulty store, in their
// place.
//
// Each operating system has its own implementation of the interfaces in platform/, in its own
// folder, and CMake builds exactly one of them: platform/posix/ (the registry's stand-in on
// SQLite under the machine root, POSIX calls) or platform/windows/ (the registry itself, Win32).
// That folder defines OpenSystemStore, MakeSystemPlatform, SystemHostResolver,
// SystemProcessRunner and the system-dependent parts of MachineRoot; nothing above platform/
// knows which one is built.
#pragma once

#include <functional>
#include <memory>

#include "platform/MachineRoot.h"
#include "platform/Registry.h"

class HostResolver;
class ProcessRunner;
class SystemLog;

// Opens the machine-wide store (HKEY_LOCAL_MACHINE) of a machine root. Raises AppError when the
// store cannot be opened.
using StoreProvider = std::function<std::unique_ptr<Registry>(const MachineRoot& root)>;

// The machine-wide store of this operating system.
std::unique_ptr<Registry> OpenSystemStore(const MachineRoot& root);

struct PlatformServices {
  MachineRoot root;
  HostResolver& resolver;
  ProcessRunner& processes;
  StoreProvider openStore = OpenSystemStore;
  // Where the program leaves its entries for the administrator (SystemLog.h); none when null.
  std::shared_ptr<SystemLog> log = nullptr;

  // The machine-wide store of the root, opened afresh.
  std::unique_ptr<Registry> OpenStore() const { return openStore(root); }
};

// The services of this operating system, under the machine root of the environment.
PlatformServices MakeSystemPlatform();
