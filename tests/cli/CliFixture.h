// varnelctl's commands run in this process against a fresh machine root, with the Administrator
// password handed over on standard input; what they wrote is read back through the store.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/Varnelctl.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "model/ReportCatalogue.h"
#include "model/UserList.h"
#include "platform/PlatformServices.h"
#include "platform/SqliteRegistry.h"
#include "support/ScriptedProcessRunner.h"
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
  CliResult Run(std::vector<std::string> args, const std::string& input = "",
                std::vector<std::string> secrets = {}) {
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

  std::unique_ptr<SqliteRegistry> Store() const { return OpenMachineStore(temp_.Root()); }

  std::unique_ptr<TUserListClass> LoadUsers() const {
    auto users = std::make_unique<TUserListClass>();
    users->LoadFromRegistry(*Store());
    return users;
  }

  GeneralSettings LoadSettings() const { return LoadGeneralSettings(*Store()).value(); }

  // Every key and value of the store, in order, as text: equal dumps are equal stores.
  std::string Dump() const {
    if (!std::filesystem::exists(temp_.Root().StoreFile())) return "(no store)";
    sqlite3* db = nullptr;
    sqlite3_open_v2(temp_.Root().StoreFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string dump;
    for (const char* sql : {"SELECT id, parent, hex(name), '' FROM registry_key ORDER BY id",
                            "SELECT seq, key, hex(name), type || ':' || hex(data) FROM registry_value ORDER BY seq"}) {
      sqlite3_stmt* stmt = nullptr;
      sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < 4; ++c) {
          const auto* text = sqlite3_column_text(stmt, c);
          dump += text ? reinterpret_cast<const char*>(text) : "NULL";
          dump += c < 3 ? "|" : "\n";
        }
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return dump;
  }

  bool SignalWritten() const { return temp_.Root().FileExists(ReloadSignalFile); }
  void RemoveSignal() const { temp_.Root().DeleteFile(ReloadSignalFile); }

  ReportCatalogueScope catalogue_;
  TempRoot temp_;
  NoHostResolver resolver_;
  ScriptedProcessRunner processes_;
  PlatformServices platform_;
  std::string adminPassword_;
};
