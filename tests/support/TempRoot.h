// A fresh machine root in a temporary directory, removed with everything in it at the end.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/MachineRoot.h"

class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  MachineRoot Root() const { return MachineRoot(dir_); }
  // Creates the host folder of a Windows folder path such as "C:\VIRE\Tarvex".
  void MakeWindowsDir(std::string_view windowsPath) const;

 private:
  std::filesystem::path dir_;
};
