// Starting programs: what Windows does with WinExec, CreateProcess and ShellExecute. Command
// lines and paths are Windows texts (code page 1251); the implementation maps them onto the
// machine root.
#pragma once

#include <string_view>

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts a command line ("<executable> <arguments>") without waiting for it.
  virtual void StartDetached(std::string_view commandLine) = 0;
  // Runs a batch command line ("<batch> > \"<file>\"") and waits, without a time limit, for it
  // to end: the batch's standard output lands in the named file.
  virtual void RunAndWait(std::string_view commandLine) = 0;
  // Opens a file with its program; nothing is checked.
  virtual void OpenWithProgram(std::string_view path) = 0;
};

// The runner of this operating system, working under the machine root of the environment.
ProcessRunner& SystemProcessRunner();
