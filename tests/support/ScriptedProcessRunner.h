// A process runner for tests: it records every start, and its batch run plays NET by writing
// the given output into the service result file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ServiceControl.h"
#include "platform/HostResolver.h"
#include "platform/MachineRoot.h"
#include "platform/ProcessRunner.h"

class ScriptedProcessRunner final : public ProcessRunner {
 public:
  explicit ScriptedProcessRunner(MachineRoot root) : root_(std::move(root)) {}

  void StartDetached(std::string_view commandLine) override { detached.emplace_back(commandLine); }
  void RunAndWait(std::string_view commandLine, std::string_view) override {
    runs.emplace_back(commandLine);
    batchAtRun = root_.ReadFile(ServiceBatchFile);
    if (duringRun) duringRun();
    if (cannotStart) throw ProcessStartError("no process");
    if (output) root_.WriteFile(ServiceResultFile, *output);
  }
  std::string RunAndWaitForErrors(std::string_view commandLine, std::string_view batchText) override {
    RunAndWait(commandLine, batchText);
    return errors;
  }
  void OpenWithProgram(std::string_view path) override { opened.emplace_back(path); }

  std::optional<std::string> output;  // nothing: no result file is written
  std::string errors;                 // what the batch "printed" on its standard error
  bool cannotStart = false;
  std::function<void()> duringRun;  // called while the batch "runs"
  std::vector<std::string> detached, runs, opened;
  std::optional<std::string> batchAtRun;  // the batch file's bytes when it was run

 private:
  MachineRoot root_;
};
