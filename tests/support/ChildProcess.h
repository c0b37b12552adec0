// Programs the tests start as real processes: one started and left running (its standard output
// read line by line, its input written while it runs, killed at once with SIGKILL or
// TerminateProcess when a test says so), or one run to its end with both outputs collected.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ChildOptions {
  // "NAME=value" entries set for the child over this process's own environment, or in place of
  // it when `onlyGivenEnvironment`.
  std::vector<std::string> environment;
  bool onlyGivenEnvironment = false;
  // Its standard input on a pipe (WriteInput, CloseInput); else it shares this process's.
  bool inputPipe = false;
  // POSIX: a session of its own, so that it has no controlling terminal.
  bool newSession = false;
};

class ChildProcess {
 public:
  // The program is looked up on the PATH when its name has no folder.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments, ChildOptions options = {});
  ~ChildProcess();  // kills the process when it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line it printed, without its line break; nothing at the end of its output.
  std::optional<std::string> ReadLine();
  // The same, or nothing when no whole line came within the time given (the part read is kept
  // for the next call).
  std::optional<std::string> ReadLine(std::chrono::milliseconds within);
  // Everything it prints from here to the end of its output.
  std::string ReadAll();

  void WriteInput(std::string_view text);
  void CloseInput();

  // Its exit code (128 + the signal's number when a signal ended it), waiting as long as it runs,
  // or nothing when it still runs after the time given.
  int Wait();
  std::optional<int> Wait(std::chrono::milliseconds within);
  // Kills it and waits for it to be gone; whether it was still running to be killed.
  bool Kill();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

struct ProcessResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs a program to its end with `input` on its standard input, collecting what it prints on
// its standard output and its standard error.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         ChildOptions options = {}, std::string_view input = {});
