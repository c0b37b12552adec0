// Writes the fuzzers' starting point: a store with a few accounts and the general settings, as
// the program saves them, in one file (the write-ahead log copied in at close).
// Argument: the folder to write "store.sqlite" into.
#include <cstdio>
#include <filesystem>

#include "model/GeneralSettings.h"
#include "model/UserList.h"
#include "platform/MachineRoot.h"
#include "platform/posix/SqliteRegistry.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "root";
  std::filesystem::remove_all(dir);
  {
    auto store = OpenMachineStore(MachineRoot(dir));
    TUserListClass users;
    users.AddUser(AdministratorName, 0, "Secret1", "", "Administrator", "", true);
    users.AddUser("ivan", 1, "pw", "10.0.0.1=pc;DENY", "Ivan", "1.2;2.15;", true);
    users.AddUser("olga", 2, "x", "", "Olga", "NoAccess", false);
    users.SaveToRegistry(*store);
    SaveGeneralSettings(*store, GeneralSettings{});
  }
  std::filesystem::copy_file(MachineRoot(dir).StoreFile(), std::filesystem::path(argv[1]) / "store.sqlite",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(dir);
  return 0;
}
