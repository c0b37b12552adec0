/*
 * Hangs commands and groups on the CLI11 parser: a group hands its own subparser to its members,
 * and a parsed command records itself in the shared ChosenCommand instead of running.
 */
#include "Command.h"

#include <CLI/CLI.hpp>

#include "cli/CommandLineText.h"

CommandNode::CommandNode(std::string name, std::string description)
    : name_(std::move(name)), description_(std::move(description)) {}

CLI::App& CommandNode::AddTo(CLI::App& parent) const { return *parent.add_subcommand(name_, description_); }

void Command::Register(CLI::App& parent, ChosenCommand& chosen) {
  CLI::App& command = AddTo(parent);
  AddOptions(command);
  // Runs once the whole line is parsed.
  command.callback([this, &command, &chosen] {
    chosen.command = this;
    chosen.path = CommandPath(command);
  });
}

void CommandGroup::Register(CLI::App& parent, ChosenCommand& chosen) {
  CLI::App& group = AddTo(parent);
  group.require_subcommand(1, 1);
  for (const auto& command : commands_) command->Register(group, chosen);
}

void CommandGroup::Add(std::unique_ptr<Command> command) { commands_.push_back(std::move(command)); }
