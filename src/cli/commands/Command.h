// The commands of varnelctl's line: each a class that owns its options, adds itself to the
// parser and runs when the line names it; and the groups of commands that a noun such as "user"
// holds.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Varnelctl.h"
#include "common/AppError.h"

namespace CLI {
class App;
}  // namespace CLI

struct PlatformServices;

// A refusal of the gate, shown as the window shows its start-up messages: as it is.
class Refusal : public AppError {
 public:
  using AppError::AppError;
};

// A wrong command line found after parsing (exit code 2).
class UsageError : public AppError {
 public:
  using AppError::AppError;
};

// How a command ended when it raised no error; the program gives each its exit code.
enum class Outcome {
  Done,         // did what it was asked
  Failed,       // found what it was asked about in a state it cannot report as done
  WouldChange,  // a comparison or a dry run: writing would change the configuration
};

// The options of the program itself, given before the command.
struct GlobalOptions {
  std::string adminPasswordFile;
  bool adminPasswordStdin = false;
  bool quiet = false;
  std::string comment;  // UTF-8; kept with the revision a write leaves
};

// What a command runs with.
struct CommandContext {
  const PlatformServices& platform;
  CliConsole& console;
  const GlobalOptions& options;
  // The commands named on the line, as the history and the system log record them: "varnelctl user add".
  std::string command;
  // Why the server was not told of a change the command stored.
  std::optional<std::string> serverNotTold;
};

class Command;

// The command the line names, once it is parsed whole.
struct ChosenCommand {
  Command* command = nullptr;
  std::string path;  // "varnelctl user add"
};

// A word of the line that names a command, or a group of commands ("user").
class CommandNode {
 public:
  virtual ~CommandNode() = default;
  CommandNode(const CommandNode&) = delete;
  CommandNode& operator=(const CommandNode&) = delete;

  // Adds it to `parent` with its options or its commands; a line that names a command makes
  // that command `chosen`.
  virtual void Register(CLI::App& parent, ChosenCommand& chosen) = 0;

 protected:
  CommandNode(std::string name, std::string description);
  // Adds the word, with its description for the help, to `parent`.
  CLI::App& AddTo(CLI::App& parent) const;

 private:
  std::string name_;
  std::string description_;
};

class Command : public CommandNode {
 public:
  void Register(CLI::App& parent, ChosenCommand& chosen) final;
  // Runs the command; an error it cannot go on after is raised (AppError and its kinds above).
  virtual Outcome Run(CommandContext& context) = 0;

 protected:
  using CommandNode::CommandNode;
  // Adds the command's own arguments and options.
  virtual void AddOptions(CLI::App& command) = 0;
};

// A group of commands: one of them must follow its word ("user add", "service start").
class CommandGroup : public CommandNode {
 public:
  void Register(CLI::App& parent, ChosenCommand& chosen) final;

 protected:
  using CommandNode::CommandNode;
  // The group's commands, in the order the help lists them.
  void Add(std::unique_ptr<Command> command);

 private:
  std::vector<std::unique_ptr<Command>> commands_;
};
