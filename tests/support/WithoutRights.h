// Starting a program of the build so that it has no right to write into a machine root, as a
// person without administrator rights would start it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TempRoot.h"

// The words that start a program as the unprivileged user "nobody" (for a test run as root).
std::vector<std::string> AsNobody();

class WithoutRights {
 public:
  // Takes the rights on the machine root's folder and store away from whoever starts `program`
  // as Launcher() + Program() says: when the tests run as root (who may write anything), that
  // is "nobody" starting a copy of the program that it may read, the root's folder left to root;
  // otherwise the store and its folder become read-only.
  WithoutRights(const std::filesystem::path& program, const MachineRoot& root);
  ~WithoutRights();  // gives the root's folder back to its owner
  WithoutRights(const WithoutRights&) = delete;
  WithoutRights& operator=(const WithoutRights&) = delete;

  const std::vector<std::string>& Launcher() const { return launcher_; }
  const std::filesystem::path& Program() const { return program_; }

 private:
  std::filesystem::path rootDir_;
  std::filesystem::path program_;
  std::vector<std::string> launcher_;
  TempRoot place_;
};
