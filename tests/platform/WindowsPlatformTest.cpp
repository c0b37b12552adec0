// The operating system's services on Windows: machine paths, the rights check, starting
// programs, the batch with its redirection, host names. Runs under Wine.
#include <windows.h>
#undef DeleteFile

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "TempRoot.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/HostResolver.h"
#include "platform/MachineRoot.h"
#include "platform/ProcessRunner.h"
#include "support/ErrorOf.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The program as installed: Windows paths are the machine's own.
TEST(WindowsMachineRoot, WithoutARootPathsAreTheMachinesOwn) {
  const MachineRoot machine{fs::path()};
  EXPECT_EQ(machine.HostPath("C:\\VIRE\\Tarvex\\NetStart.bat"), fs::path(L"C:\\VIRE\\Tarvex\\NetStart.bat"));
  EXPECT_EQ(machine.HostPath(Ansi("C:\\Папка\\Файл.txt")), fs::path(L"C:\\Папка\\Файл.txt"));
  EXPECT_TRUE(machine.DirectoryExists("C:\\"));
  EXPECT_TRUE(machine.DirectoryExists(GetWindowsDir()));
}

// A symbolic link in a file's place is never followed: writing is refused and leaves the link's
// target as it was (or absent), reading finds nothing.
TEST(WindowsMachineRoot, SymbolicLinksInAFilesPlaceAreNotFollowed) {
  TempRoot temp;
  temp.MakeWindowsDir("C:\\VIRE\\Tarvex");
  const MachineRoot root = temp.Root();
  const fs::path victim = temp.Dir() / L"victim";
  std::ofstream(victim, std::ios::binary) << "keep";
  const fs::path absent = temp.Dir() / L"absent";
  const std::string file = "C:\\VIRE\\Tarvex\\TarvexWebService.reloadparams";
  for (const fs::path& target : {victim, absent}) {
    SCOPED_TRACE(target.string());
    fs::remove(root.HostPath(file));
    // Wine 8.0 answers that it made the link and makes nothing: the case needs real Windows.
    const bool made = ::CreateSymbolicLinkW(root.HostPath(file).c_str(), target.c_str(),
                                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    const DWORD attributes = ::GetFileAttributesW(root.HostPath(file).c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      GTEST_SKIP() << "this system makes no symbolic link here";
    }
    const std::string message = ErrorOf([&] { root.WriteFile(file, "overwritten"); });
    EXPECT_EQ(message.rfind("Cannot create file \"" + file + "\". ", 0), 0u) << message;
    EXPECT_EQ(root.ReadFile(file), std::nullopt);
  }
  EXPECT_EQ(ReadAll(victim), "keep");
  EXPECT_FALSE(fs::exists(absent));
}

// Writing over a longer file leaves exactly the new bytes.
TEST(WindowsMachineRoot, WritingOverAFileLeavesOnlyTheNewBytes) {
  TempRoot temp;
  temp.MakeWindowsDir("C:\\VIRE");
  const MachineRoot root = temp.Root();
  root.WriteFile("C:\\VIRE\\f.txt", "a longer first text");
  root.WriteFile("C:\\VIRE\\f.txt", "short");
  EXPECT_EQ(root.ReadFile("C:\\VIRE\\f.txt"), "short");
}

TEST(WindowsMachineRoot, ARootKeepsItsDrivesInFoldersOfItsOwn) {
  const MachineRoot root(fs::path(L"D:\\root"));
  EXPECT_EQ(root.HostPath(Ansi("C:\\VIRE\\Файл.txt")), fs::path(L"D:\\root\\drive_c\\VIRE\\Файл.txt"));
  EXPECT_EQ(root.HostPath("c:\\"), fs::path(L"D:\\root\\drive_c"));
}

TEST(WindowsMachineRoot, WritesReadsAndDeletesFilesExactly) {
  TempRoot temp;
  temp.MakeWindowsDir(Ansi("C:\\Папка"));
  const MachineRoot root = temp.Root();
  const std::string bytes("a\r\nb\0c\xFF", 7);
  const std::string file = Ansi("C:\\Папка\\файл.txt");
  root.WriteFile(file, bytes);
  EXPECT_TRUE(root.FileExists(file));
  EXPECT_EQ(root.ReadFile(file), bytes);
  EXPECT_EQ(ReadAll(temp.Dir() / L"drive_c" / L"Папка" / L"файл.txt"), bytes);
  EXPECT_TRUE(root.DeleteFile(file));
  EXPECT_FALSE(root.FileExists(file));
  EXPECT_FALSE(root.DeleteFile(file));
  EXPECT_FALSE(root.ReadFile(file).has_value());
  const std::string message = ErrorOf([&] { root.WriteFile("C:\\Missing\\x.txt", "x"); });
  EXPECT_EQ(message.rfind("Cannot create file \"C:\\Missing\\x.txt\". ", 0), 0u) << message;
  EXPECT_GT(message.size(), std::string("Cannot create file \"C:\\Missing\\x.txt\". ").size());
}

TEST(WindowsMachine, TheWindowsDirectoryEndsInABackslashAndRightsAreThoseOfTheRegistry) {
  wchar_t dir[MAX_PATH] = {};
  ::GetWindowsDirectoryW(dir, MAX_PATH);
  EXPECT_EQ(GetWindowsDir(), cp1251::FromUtf16(reinterpret_cast<const char16_t*>(dir)).value() + "\\");
  // Wine gives every process full access to the registry, as an elevated administrator has.
  EXPECT_TRUE(HasAdminRights(MachineRoot(fs::path())));
}

class WindowsRunnerTest : public ::testing::Test {
 protected:
  TempRoot temp;
  std::unique_ptr<ProcessRunner> runner = MakeSystemProcessRunner(temp.Root(), {});
  fs::path Host(std::string_view windowsPath) const { return temp.Root().HostPath(windowsPath); }
};

// The batch text handed over runs with the command processor, its output in the file of the
// redirection, whatever the named batch file holds by then; the names hold blanks and Cyrillic
// letters.
TEST_F(WindowsRunnerTest, RunsTheBatchTextHandedOverWithTheRedirectionAndWaits) {
  temp.MakeWindowsDir(Ansi("C:\\VIRE\\Папка с пробелом"));
  const std::string batch = Ansi("C:\\VIRE\\Папка с пробелом\\NetStart.bat");
  const std::string result = Ansi("C:\\VIRE\\Папка с пробелом\\Результат.txt");
  temp.Root().WriteFile(batch, "@echo off\r\necho swapped\r\n");
  runner->RunAndWait(batch + " > \"" + result + "\"", "@echo off\r\necho first line\r\necho second line\r\n");
  EXPECT_EQ(temp.Root().ReadFile(result), std::optional<std::string>("first line\r\nsecond line\r\n"));
  EXPECT_EQ(temp.Root().ReadFile(batch), std::optional<std::string>("@echo off\r\necho swapped\r\n"));
}

TEST_F(WindowsRunnerTest, StartsAProgramWithoutWaitingForIt) {
  // The command processor of the machine, copied into the root, writes a file when it runs.
  temp.MakeWindowsDir("C:\\bin");
  wchar_t system[MAX_PATH] = {};
  ::GetSystemDirectoryW(system, MAX_PATH);
  fs::copy_file(fs::path(system) / L"cmd.exe", Host("C:\\bin\\cmd.exe"));
  const fs::path marker = temp.Dir() / L"started.txt";
  runner->StartDetached("C:\\bin\\cmd.exe /c echo started> \"" + marker.string() + "\"");
  // The program runs on its own: wait (10 s at most) until its whole line is in the file.
  std::string written;
  for (int i = 0; i < 200 && (written = ReadAll(marker)) != "started\r\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(written, "started\r\n");
  // A program that is not there is no error.
  runner->StartDetached("C:\\bin\\missing.exe /INSTALL");
}

TEST(WindowsHostResolver, GivesTheComputersNameAndIPv4Addresses) {
  HostResolver& resolver = SystemHostResolver();
  EXPECT_FALSE(resolver.LocalHostName().empty());
  const auto addresses = resolver.LookupIPv4("localhost");
  ASSERT_FALSE(addresses.empty());
  EXPECT_EQ(addresses.front().rfind("127.", 0), 0u) << addresses.front();
  EXPECT_TRUE(resolver.LookupIPv4(std::string("localhost\0x", 11)).empty());
}

}  // namespace
