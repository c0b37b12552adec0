/*
 * Feeds one input through the store's opening path and ends the process on a finding. It lays the
 * bytes down as the store file, opens that file, and then either compares the file with the input
 * after a refusal or loads the users and the general settings. AppError is the one exception type
 * caught, so another type leaves the function.
 */
#include "StoreOpenCheck.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/AppError.h"
#include "model/GeneralSettings.h"
#include "model/UserList.h"
#include "platform/MachineRoot.h"
#include "platform/posix/SqliteRegistry.h"

namespace fs = std::filesystem;

namespace {

// One temporary folder serves the whole process: the static is made on the first call and reused
// by each later run.
const fs::path& RootDir() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "varnel-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "finding: %s: %s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

void CheckStoreOpening(const std::uint8_t* data, std::size_t size) {
  const MachineRoot root(RootDir());
  const fs::path file = root.StoreFile();
  // The empty suffix stands for the store file itself. SQLite would take a log or journal left by
  // the run before as belonging to the new bytes.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix);
  const std::string input(reinterpret_cast<const char*>(data), size);
  {
    // The inner block closes the stream, which flushes the bytes before the store is opened.
    std::ofstream out(file, std::ios::binary);
    out << input;
  }
  std::unique_ptr<SqliteRegistry> store;
  try {
    store = OpenMachineStore(root, std::chrono::milliseconds(0));
  } catch (const AppError& error) {
    store.reset();
    if (ReadBytes(file) != input) Finding("a refused file was written to", error.Message());
    return;
  }
  try {
    TUserListClass users;
    users.LoadFromRegistry(*store);
    LoadGeneralSettings(*store);
  } catch (const AppError&) {
    // A value of the wrong type, or damage found while reading: the program's own message.
  }
}
