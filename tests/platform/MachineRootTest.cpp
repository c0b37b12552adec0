/*
 * Checks how Windows paths are mapped into a folder of the host, how files are written, read and
 * deleted through that mapping, and who counts as an administrator of it. Tests that touch the
 * disk build a temporary root of their own, so they share no files; the environment test changes a
 * variable of the whole process and leaves it unset. The question of rights is also put to a child
 * process under another user, whose exit code carries the answer back.
 */
#include "platform/MachineRoot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ChildProcess.h"
#include "TempRoot.h"
#include "WithoutRights.h"
#include "common/AppError.h"
#include "common/Cp1251.h"

namespace fs = std::filesystem;

namespace {

TEST(MachineRoot, MapsWindowsPathsUnderTheRoot) {
  const MachineRoot root("/r");
  EXPECT_EQ(root.HostPath("C:\\VIRE\\Tarvex\\NetStart.bat"), fs::path("/r/drive_c/VIRE/Tarvex/NetStart.bat"));
  // A small drive letter gives the same folder, and the closing backslash must leave no trailing
  // slash: "/r/drive_c/" would compare unequal as a path.
  EXPECT_EQ(root.HostPath("c:\\"), fs::path("/r/drive_c"));
  EXPECT_EQ(root.HostPath(Ansi("C:\\Папка\\Файл.txt")), fs::path("/r/drive_c/Папка/Файл.txt"));
  EXPECT_EQ(root.StoreFile(), fs::path("/r/HKLM.sqlite"));
  EXPECT_EQ(GetWindowsDir(), "C:\\WINDOWS\\");
}

TEST(MachineRoot, ComesFromTheEnvironment) {
  ::setenv("VARNEL_ROOT", "/somewhere/root", 1);
  EXPECT_EQ(MachineRoot::FromEnvironment().Dir(), fs::path("/somewhere/root"));
  ::unsetenv("VARNEL_ROOT");
  EXPECT_EQ(MachineRoot::FromEnvironment().Dir(), fs::path("/var/lib/varnel"));
}

TEST(MachineRoot, WritesReadsAndDeletesFilesExactly) {
  TempRoot temp;
  const auto root = temp.Root();
  EXPECT_FALSE(root.DirectoryExists("C:\\VIRE\\Tarvex"));
  temp.MakeWindowsDir("C:\\VIRE\\Tarvex");
  EXPECT_TRUE(root.DirectoryExists("C:\\VIRE\\Tarvex"));
  // The explicit length keeps all five bytes; without it the string would end at the zero byte
  // after three. CR LF and the zero must come back unchanged.
  const std::string bytes("a\r\n\0b", 5);
  root.WriteFile("C:\\VIRE\\Tarvex\\f.txt", bytes);
  root.WriteFile("C:\\VIRE\\Tarvex\\f.txt", bytes);  // overwrite, not append
  EXPECT_TRUE(root.FileExists("C:\\VIRE\\Tarvex\\f.txt"));
  EXPECT_FALSE(root.FileExists("C:\\VIRE\\Tarvex"));
  EXPECT_EQ(root.ReadFile("C:\\VIRE\\Tarvex\\f.txt"), bytes);
  EXPECT_TRUE(root.DeleteFile("C:\\VIRE\\Tarvex\\f.txt"));
  // A missing file gives no value, which differs from the empty text of an empty file.
  EXPECT_FALSE(root.ReadFile("C:\\VIRE\\Tarvex\\f.txt").has_value());
  EXPECT_FALSE(root.DeleteFile("C:\\VIRE\\Tarvex\\f.txt"));
}

TEST(MachineRoot, NamesTheHostPlaceWhenAFileCannotBeCreated) {
  TempRoot temp;
  const std::string start = "Cannot create file \"" + (temp.Dir() / "drive_c/Missing/x.txt").string() + "\". ";
  try {
    temp.Root().WriteFile("C:\\Missing\\x.txt", "x");
    FAIL() << "no error";
  } catch (const AppError& e) {
    // Finding the text at position 0 makes this a test of the beginning; the size check below then
    // demands that some reason follows it.
    EXPECT_EQ(e.Message().rfind(start, 0), 0u) << e.Message();
    EXPECT_GT(e.Message().size(), start.size());
  }
}

// A symbolic link in a file's place is never followed: writing is refused and leaves the link's
// target as it was (or absent), reading finds nothing.
TEST(MachineRoot, SymbolicLinksInAFilesPlaceAreNotFollowed) {
  TempRoot temp;
  temp.MakeWindowsDir("C:\\VIRE\\Tarvex");
  const auto root = temp.Root();
  const fs::path victim = temp.Dir() / "victim";
  std::ofstream(victim, std::ios::binary) << "keep";
  const fs::path absent = temp.Dir() / "absent";
  // The absent target matters by itself: an ordinary creating open through a dangling link would
  // make the file it points to.
  for (const fs::path& target : {victim, absent}) {
    SCOPED_TRACE(target.string());
    const std::string file = "C:\\VIRE\\Tarvex\\TarvexWebService.reloadparams";
    // Removes the link of the round before, not its target, since a link cannot be created over an
    // existing name. In the first round there is nothing to remove, which is no error.
    fs::remove(root.HostPath(file));
    fs::create_symlink(target, root.HostPath(file));
    EXPECT_THROW(root.WriteFile(file, "overwritten"), AppError);
    EXPECT_EQ(root.ReadFile(file), std::nullopt);
    // The refused write must not have replaced the link with a regular file either.
    EXPECT_TRUE(fs::is_symlink(root.HostPath(file)));
  }
  std::ifstream in(victim, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_FALSE(fs::exists(absent));
}

// Asks HasAdminRights as the unprivileged user "nobody" in a process of its own; the test itself
// may run as root, who may write anything.
bool HasAdminRightsAsNobody(const MachineRoot& root) {
  std::vector<std::string> arguments = AsNobody();
  arguments.push_back(ADMIN_RIGHTS_CHILD);
  arguments.push_back(root.Dir().string());
  const int exitCode = RunProcess(arguments[0], {arguments.begin() + 1, arguments.end()}).exitCode;
  // The child ends with 2 when its argument count is wrong; such a code is no answer, so it fails
  // the test instead of passing for "no rights".
  EXPECT_TRUE(exitCode == 0 || exitCode == 1) << "exit code " << exitCode;
  return exitCode == 1;
}

TEST(HasAdminRights, AnswersWhetherTheStoreMayBeWritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
  TempRoot temp;
  ::chmod(temp.Dir().c_str(), 0755);
  // This folder is not created yet, so the mode of its parent decides: 0755 lets others enter but
  // not write, 0777 lets them write too.
  const MachineRoot inRoot(temp.Dir() / "machine");
  // Before the store exists: the nearest existing folder decides.
  EXPECT_TRUE(HasAdminRights(inRoot));
  EXPECT_FALSE(HasAdminRightsAsNobody(inRoot));
  ::chmod(temp.Dir().c_str(), 0777);
  EXPECT_TRUE(HasAdminRightsAsNobody(inRoot));

  // With the store: the file and its folder both.
  fs::create_directories(inRoot.Dir());
  ::chmod(inRoot.Dir().c_str(), 0777);
  std::ofstream(inRoot.StoreFile()) << "";
  ::chmod(inRoot.StoreFile().c_str(), 0600);
  EXPECT_TRUE(HasAdminRights(inRoot));
  // The folder is open to everyone here, so the file's mode 0600 alone brings the refusal.
  EXPECT_FALSE(HasAdminRightsAsNobody(inRoot));
  ::chmod(inRoot.StoreFile().c_str(), 0666);
  EXPECT_TRUE(HasAdminRightsAsNobody(inRoot));
  ::chmod(inRoot.Dir().c_str(), 0755);
  // The reverse case: the file is still writable by everyone, but its folder no longer is, and
  // that is enough for a no.
  EXPECT_FALSE(HasAdminRightsAsNobody(inRoot));
  ::chmod(temp.Dir().c_str(), 0700);
}

}  // namespace
