// Saves two sets of accounts into the store in turn until it is killed. Arguments: the machine
// root, the number of accounts (or "hold", below) and, optionally, the set the store holds ("A":
// set B is saved first, else set A). Prints "saving" before the first save and "saved" after
// each. With "open" in place of the number: opens the store (recovering what a killed process
// left), prints "opened" and ends.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "SaveSets.h"
#include "platform/MachineRoot.h"
#include "platform/PlatformServices.h"

// With "hold" in place of the number: begins a write transaction on the store, rewrites the
// Administrator's password in it, prints "holding" and keeps the transaction open until its
// standard input ends, then leaves without committing.
int HoldWriteLock(const MachineRoot& root) {
  auto store = OpenSystemStore(root);
  RegistryTransaction transaction(*store);
  store->WriteString(*store->OpenKey(UsersKey), AdministratorName, "uncommitted");
  std::puts("holding");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const MachineRoot root(argv[1]);
  if (std::string(argv[2]) == "hold") return HoldWriteLock(root);
  if (std::string(argv[2]) == "open") {
    OpenSystemStore(root);
    std::puts("opened");
    return 0;
  }
  const int count = std::atoi(argv[2]);
  auto store = OpenSystemStore(root);
  TUserListClass a;
  TUserListClass b;
  FillSaveSet(a, 'A', count);
  FillSaveSet(b, 'B', count);
  std::puts("saving");
  std::fflush(stdout);
  const bool holdsA = argc == 4 && std::string(argv[3]) == "A";
  for (bool writeA = !holdsA;; writeA = !writeA) {
    if (!(writeA ? a : b).SaveToRegistry(*store)) return 1;
    std::puts("saved");
    std::fflush(stdout);
  }
}
