// The commands that work on the store: each passes the gate of the window's start-up first
// (write access to the store, the password of the built-in Administrator), once, before it does
// anything else, and then gets the opened store. A refusal of the gate changes nothing.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string_view>

#include "cli/commands/Command.h"
#include "model/AccountEdit.h"
#include "model/ConfigWrite.h"
#include "model/GeneralSettings.h"
#include "model/UserList.h"
#include "platform/Registry.h"

// What the gate lets through to: the store with the settings and the accounts as loaded to check
// the Administrator's password (all of them, or none, see StoreCommand::LoadsAccounts).
struct Session {
  std::unique_ptr<Registry> store;
  TUserListClass users;
  GeneralSettings settings;
};

class StoreCommand : public Command {
 public:
  // Checks the arguments, passes the gate, then executes the command on the opened store.
  Outcome Run(CommandContext& context) final;

 protected:
  using Command::Command;

  // Reads and checks the command's arguments before the gate: a wrong argument is refused before
  // any password is asked for.
  virtual void Prepare(const CommandContext& context);
  // Whether the command shows or reads the accounts as the gate loads them; otherwise the gate
  // reads of them only the Administrator's password.
  virtual bool LoadsAccounts() const;
  virtual Outcome Execute(CommandContext& context, Session& session) = 0;

  // A change read, checked and written in one transaction of the store (see WriteConfiguration), with
  // its entry in the system log, then the server told of it (or of an earlier change it was not
  // told of). Returns whether the store changed (would change, for a dry run).
  bool Write(CommandContext& context, const std::function<ConfigChange()>& prepare, bool dryRun = false);
  // The same for a command on one account.
  AccountEditOutcome Write(CommandContext& context, const AccountEdit& edit);
  // What a writing command says it did; nothing with --quiet.
  static void PrintChange(const CommandContext& context, bool changed, bool dryRun, std::string_view doneUtf8);
  // What a written change altered, field by field as `diff` lists it; nothing with --quiet.
  static void PrintAltered(const CommandContext& context, const GeneralSettings& beforeSettings,
                           const TUserListClass& beforeUsers, const GeneralSettings& afterSettings,
                           const TUserListClass& afterUsers);
  static void PrintAltered(const CommandContext& context, const AccountEditOutcome& outcome);

 private:
  // The write path's request for this command: its source, and the server told after the commit.
  static WriteRequest Request(const CommandContext& context, bool dryRun);

  std::unique_ptr<Session> session_;
};

// A command that shows what the gate loaded (the settings and every account): as text for
// people, or with --json for programs.
class ShowingCommand : public StoreCommand {
 protected:
  using StoreCommand::StoreCommand;

  // Adds the command's arguments, before --json.
  virtual void AddArguments(CLI::App&) {}
  virtual void Show(const Session& session, std::ostream& out, bool json) const = 0;

 private:
  void AddOptions(CLI::App& command) final;
  bool LoadsAccounts() const final;
  Outcome Execute(CommandContext& context, Session& session) final;

  bool json_ = false;
};

// The options of a command that writes or, with --dry-run, says whether it would: the dry run
// ends with the code of a change when there is one.
struct DryRunOptions {
  bool dryRun = false;
  bool json = false;

  void AddTo(CLI::App& command, const char* dryRunHelp, const char* jsonHelp);
  Outcome OutcomeOf(bool changed) const;
};
