// Saves the same accounts into the store again and again until it is killed. Arguments: the
// machine root and the number of accounts (or "hold", below). Prints "saving" before the first save and "saved"
// after each.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "model/UserList.h"
#include "platform/MachineRoot.h"
#include "platform/SqliteRegistry.h"

// With "hold" in place of the number: begins a write transaction on the store, rewrites the
// Administrator's password in it, prints "holding" and keeps the transaction open until its
// standard input ends, then leaves without committing.
int HoldWriteLock(const MachineRoot& root) {
  auto store = OpenMachineStore(root);
  RegistryTransaction transaction(*store);
  store->WriteString(*store->OpenKey(UsersKey), AdministratorName, "uncommitted");
  std::puts("holding");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const MachineRoot root(argv[1]);
  if (std::string(argv[2]) == "hold") return HoldWriteLock(root);
  const int count = std::atoi(argv[2]);
  auto store = OpenMachineStore(root);
  TUserListClass users;
  for (int i = 0; i < count; ++i) {
    const std::string name = "user" + std::to_string(i);
    users.AddUser(name, 2, "new-" + std::to_string(i), "10.0.0.1", "New " + name, "1.2;", true);
  }
  std::puts("saving");
  std::fflush(stdout);
  for (;;) {
    users.SaveToRegistry(*store);
    std::puts("saved");
    std::fflush(stdout);
  }
}
