// Answers by its exit code whether whoever runs it has administrator rights on the machine root
// given: 1 when it has, 0 when not.
#include "platform/MachineRoot.h"

int main(int argc, char* argv[]) {
  if (argc != 2) return 2;
  return HasAdminRights(MachineRoot(argv[1])) ? 1 : 0;
}
