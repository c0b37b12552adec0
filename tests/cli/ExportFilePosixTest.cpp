// The exported configuration on a POSIX system: a file readable by its owner alone, whatever
// the umask and whatever file stood in its place.
#include <sys/stat.h>

#include <fstream>

#include "CliFixture.h"

namespace {

namespace fs = std::filesystem;

class ExportFileTest : public CliFixture {};

TEST_F(ExportFileTest, ReplacesAFileReadableByAllByOneForItsOwnerAlone) {
  TUserListClass users;
  users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
  ASSERT_TRUE(users.SaveToRegistry(*Store()));
  adminPassword_ = "adm";
  const fs::path file = temp_.Dir() / "a.json";
  std::ofstream(file) << "old";
  fs::permissions(file,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const mode_t umask = ::umask(0);
  const CliResult exported = Admin({"export", file.string()});
  ::umask(umask);
  ASSERT_EQ(exported.code, ExitDone) << exported.err;
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace
