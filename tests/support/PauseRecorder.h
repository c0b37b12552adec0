// Records the pauses the gate asks for in place of waiting them, for as long as it lives.
#pragma once

#include <chrono>
#include <vector>

#include "model/AdministratorLogin.h"

class PauseRecorder {
 public:
  PauseRecorder()
      : previous_(SetWrongPasswordPause([this](std::chrono::milliseconds period) { pauses.push_back(period); })) {}
  ~PauseRecorder() { SetWrongPasswordPause(std::move(previous_)); }
  PauseRecorder(const PauseRecorder&) = delete;
  PauseRecorder& operator=(const PauseRecorder&) = delete;

  std::vector<std::chrono::milliseconds> pauses;

 private:
  PauseFunction previous_;
};
