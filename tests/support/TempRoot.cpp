#include "TempRoot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

TempRoot::TempRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "varnel-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
}

TempRoot::~TempRoot() {
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
}

void TempRoot::MakeWindowsDir(std::string_view windowsPath) const {
  std::filesystem::create_directories(Root().HostPath(windowsPath));
}
