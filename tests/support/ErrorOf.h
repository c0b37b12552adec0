// The message of the AppError an action raises; empty when it raises none.
#pragma once

#include <string>

#include "common/AppError.h"

template <typename Action>
std::string ErrorOf(Action&& action) {
  try {
    action();
  } catch (const AppError& error) {
    return error.Message();
  }
  return {};
}
