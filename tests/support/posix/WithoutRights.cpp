/*
 * Picks the way of losing rights by the effective user, since root is not held back by permission
 * bits; the destructor opens the root's folder again.
 */
#include "WithoutRights.h"

#include <unistd.h>

namespace fs = std::filesystem;

std::vector<std::string> AsNobody() { return {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"}; }

WithoutRights::WithoutRights(const fs::path& program, const MachineRoot& root)
    : rootDir_(root.Dir()), program_(program) {
  const auto readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec;
  if (::geteuid() == 0) {
    program_ = place_.Dir() / program.filename();
    fs::copy_file(program, program_);
    // TempRoot made this folder for its owner alone; "nobody" must be able to enter it to start
    // the copy.
    fs::permissions(place_.Dir(), readable);
    fs::permissions(rootDir_, readable | fs::perms::owner_write);
    launcher_ = AsNobody();
  } else {
    if (fs::exists(root.StoreFile())) fs::permissions(root.StoreFile(), fs::perms::owner_read);
    fs::permissions(rootDir_, readable);
  }
}

WithoutRights::~WithoutRights() {
  std::error_code ignored;
  // Errors are dropped, as a destructor must not throw.
  fs::permissions(rootDir_, fs::perms::owner_all, ignored);
}
