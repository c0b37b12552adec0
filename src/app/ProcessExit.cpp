/*
 * Sends each request to end the process through one replaceable function pointer, which starts out
 * as an immediate exit.
 */
#include "ProcessExit.h"

#include <cstdio>
#include <cstdlib>

namespace {

void ExitNow(int exitCode) {
  // _Exit need not flush the stdio buffers, so pending output is written first.
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

ProcessExitFunction& CurrentExitFunction() {
  static ProcessExitFunction function = &ExitNow;
  return function;
}

}  // namespace

void EndProcess(int exitCode) { CurrentExitFunction()(exitCode); }

ProcessExitFunction SetProcessExitFunction(ProcessExitFunction function) {
  ProcessExitFunction previous = CurrentExitFunction();
  CurrentExitFunction() = function;
  return previous;
}
