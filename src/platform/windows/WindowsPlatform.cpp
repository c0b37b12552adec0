// The services of Windows: the registry itself as the store, Win32 processes, Windows Sockets.
#include <functional>

#include "platform/HostResolver.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"
#include "platform/ReloadSignal.h"
#include "platform/windows/RegistryCalls.h"
#include "platform/windows/WinRegistry.h"
#include "platform/windows/WindowsPlatform.h"

// Without a machine root the store is HKEY_LOCAL_MACHINE itself. A root has a branch of its own,
// named after its folder (path separators become "/", which key names may hold), so that a test
// or a trial configuration never touches the machine's settings.
std::string StoreBranch(const MachineRoot& root) {
  if (root.Dir().empty()) return {};
  std::wstring folder = root.Dir().wstring();
  for (wchar_t& c : folder) {
    if (c == L'\\') c = L'/';
  }
  return "Software\\Kestrine\\TarvexWebConfig\\MachineRoots\\" +
         reg::AnsiFromWide(folder).value_or(std::to_string(std::hash<std::wstring>{}(folder)));
}

// A recovery that changed what the server may have read tells the server to reload.
std::unique_ptr<Registry> OpenSystemStore(const MachineRoot& root) {
  return std::make_unique<WinRegistry>(StoreBranch(root), [root] { WriteReloadSignal(root); });
}

PlatformServices MakeSystemPlatform() {
  return PlatformServices{MachineRoot::FromEnvironment(), SystemHostResolver(), SystemProcessRunner(), OpenSystemStore};
}
