// varnelctl's commands run in this process against a fresh machine root, with the Administrator
// password handed over on standard input; what they wrote is read back through the store.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/Varnelctl.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "model/ReportCatalogue.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"
#include "support/NoHostResolver.h"
#include "support/PauseRecorder.h"
#include "support/ScriptedProcessRunner.h"
#include "support/StoreDump.h"
#include "support/TempRoot.h"

struct CliResult {
  int code = -1;
  std::string out;
  std::string err;
};

class CliFixture : public ::testing::Test {
 protected:
  CliFixture() : processes_(temp_.Root()), platform_{temp_.Root(), resolver_, processes_} {}

  // Runs a command line; `input` is the standard input (the Administrator password first when
  // the line asks for it there). `secrets` answer the terminal prompts in turn.
  CliResult Run(std::vector<std::string> args, const std::string& input = "", std::vector<std::string> secrets = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    CliConsole console{in, out, err, [&secrets](std::string_view) -> std::optional<std::string> {
                         if (secrets.empty()) return std::nullopt;
                         std::string next = secrets.front();
                         secrets.erase(secrets.begin());
                         return next;
                       }};
    CliResult result;
    result.code = RunVarnelctl(args, platform_, console);
    result.out = out.str();
    result.err = err.str();
    return result;
  }

  // A command line of the gated kind, with the Administrator password (empty on a fresh root)
  // as the first line of standard input.
  CliResult Admin(std::vector<std::string> args, const std::string& moreInput = "") {
    args.insert(args.begin(), "--admin-password-stdin");
    return Run(std::move(args), adminPassword_ + "\n" + moreInput);
  }

  std::unique_ptr<Registry> Store() const { return OpenSystemStore(temp_.Root()); }

  std::unique_ptr<TUserListClass> LoadUsers() const {
    auto users = std::make_unique<TUserListClass>();
    users->LoadFromRegistry(*Store());
    return users;
  }

  GeneralSettings LoadSettings() const { return LoadGeneralSettings(*Store()).value(); }

  // Everything the store holds: equal dumps are equal stores, with nothing written between.
  std::string Dump() const { return StoreDump(temp_.Root()); }

  // A station with the server's folder, three accounts (the Administrator's password
  // "adm-secret", "ivan" with a password, a disabled "guest" without one) and the default
  // settings, the Administrator's password given to the commands.
  void StoreThreeAccounts() {
    temp_.MakeWindowsDir(ServerDir);
    TUserListClass users;
    users.AddUser("Administrator", 0, "adm-secret", "", "Administrator", "", true);
    users.AddUser("ivan", 2, "ivan-secret", "10.0.0.1", "Ivan", "1.2;", true);
    users.AddUser("guest", 3, "", "", "", "NoAccess", false);
    auto store = Store();
    ASSERT_TRUE(users.SaveToRegistry(*store));
    ASSERT_TRUE(SaveGeneralSettings(*store, GeneralSettings{}));
    adminPassword_ = "adm-secret";
  }

  bool SignalWritten() const { return temp_.Root().FileExists(ReloadSignalFile); }
  void RemoveSignal() const { temp_.Root().DeleteFile(ReloadSignalFile); }

  ReportCatalogueScope catalogue_;
  TempRoot temp_;
  NoHostResolver resolver_;
  ScriptedProcessRunner processes_;
  PlatformServices platform_;
  std::string adminPassword_;
  PauseRecorder pauses_;  // a wrong Administrator password's pause, recorded instead of waited
};
