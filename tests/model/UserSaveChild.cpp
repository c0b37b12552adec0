// Saves two sets of accounts into the store in turn until it is killed. Arguments: the machine
// root and the number of accounts. Prints "saving" before the first save and "saved" after each.
#include <cstdio>
#include <cstdlib>

#include "SaveSets.h"
#include "platform/MachineRoot.h"
#include "platform/PlatformServices.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const MachineRoot root(argv[1]);
  const int count = std::atoi(argv[2]);
  auto store = OpenSystemStore(root);
  TUserListClass a;
  TUserListClass b;
  FillSaveSet(a, 'A', count);
  FillSaveSet(b, 'B', count);
  std::puts("saving");
  std::fflush(stdout);
  for (bool first = true;; first = !first) {
    if (!(first ? a : b).SaveToRegistry(*store)) return 1;
    std::puts("saved");
    std::fflush(stdout);
  }
}
