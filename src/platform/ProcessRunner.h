// Starting programs: what Windows does with WinExec, CreateProcess and ShellExecute. Command
// lines and paths are Windows texts (code page 1251); the implementation maps them onto the
// machine root.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/AppError.h"
#include "platform/MachineRoot.h"

// Raised by RunAndWait when the batch process cannot be started at all.
class ProcessStartError : public AppError {
 public:
  using AppError::AppError;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts a command line ("<executable> <arguments>") without waiting for it. Whether the
  // program could be started is not reported.
  virtual void StartDetached(std::string_view commandLine) = 0;
  // Runs a batch command line ("<batch> > \"<file>\"") and waits, without a time limit, for it
  // to end: the batch's standard output lands in the named file, which is never reached through
  // a symbolic link. `batchText` is what the caller has just written into the batch file: a
  // runner that reads the batch itself runs this text and never reads the file back, so the
  // batch cannot be swapped between its writing and its run. Raises ProcessStartError when the
  // process cannot be started; a batch that runs and fails is no error here.
  virtual void RunAndWait(std::string_view commandLine, std::string_view batchText) = 0;
  // The same, returning what the batch printed on its standard error, as it printed it (in the
  // console's code page), where this system collects it. Where the batch has a console window
  // of its own, it shows there and nothing is returned.
  virtual std::string RunAndWaitForErrors(std::string_view commandLine, std::string_view batchText) {
    RunAndWait(commandLine, batchText);
    return {};
  }
  // Opens a file with its program; nothing is checked.
  virtual void OpenWithProgram(std::string_view path) = 0;
  // Opens the service console at `consolePath` ("...\system32\services.msc") for the service
  // `serviceName`. Where the console is a file, it opens with its program, as here; a system
  // without one opens what manages that service there, and raises AppError saying how to manage
  // the service when nothing suitable is installed.
  virtual void OpenServiceConsole(std::string_view consolePath, std::string_view serviceName) {
    static_cast<void>(serviceName);
    OpenWithProgram(consolePath);
  }
};

// The runner of this operating system, working under the machine root of the environment.
// Batches find the program's own commands (NET) first on their PATH when they are installed
// next to the running program.
ProcessRunner& SystemProcessRunner();

// A runner of this operating system under the given machine root whose batches have `toolDir`
// first on their PATH (nothing is put in front when it is empty).
std::unique_ptr<ProcessRunner> MakeSystemProcessRunner(MachineRoot root, std::filesystem::path toolDir);
