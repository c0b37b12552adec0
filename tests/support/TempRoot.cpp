/*
 * Makes a uniquely named directory that only its owner may enter, and deletes the whole tree when
 * the object goes.
 */
#include "TempRoot.h"

#include <random>
#include <stdexcept>
#include <string>

TempRoot::TempRoot() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto name = "varnel-test-" + std::to_string(random()) + std::to_string(random());
    const auto dir = std::filesystem::temp_directory_path() / name;
    // False means the name is already taken, so the loop draws another one.
    if (std::filesystem::create_directory(dir)) {
      std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
      dir_ = dir;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary machine root");
}

TempRoot::~TempRoot() {
  // With an error code passed, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void TempRoot::MakeWindowsDir(std::string_view windowsPath) const {
  std::filesystem::create_directories(Root().HostPath(windowsPath));
}
