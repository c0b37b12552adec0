/*
 * Checks the server's folder first, so the write never creates it.
 */
#include "platform/ReloadSignal.h"

#include "platform/MachineRoot.h"

void WriteReloadSignal(const MachineRoot& root) {
  if (root.DirectoryExists(ServerDir)) root.WriteFile(ReloadSignalFile, ReloadSignalText);
}
