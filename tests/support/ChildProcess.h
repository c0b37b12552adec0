// A program of the tests started as a real process with its standard output on a pipe, read
// line by line, and killed at once (SIGKILL, TerminateProcess) when a test says so.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
  ~ChildProcess();  // kills the process when it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The next line it printed, without its line break; nothing at the end of its output.
  std::optional<std::string> ReadLine();
  // Kills it and waits for it to be gone; whether it was still running to be killed.
  bool Kill();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
