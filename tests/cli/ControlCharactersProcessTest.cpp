// Control characters in what another program stored (names and full names holding cursor
// movements, a bell, a backspace, line breaks, DEL) and in SUDO_USER: no human-readable output
// of the real varnelctl shows one as it is (each is a visible escape, so nothing erases or forges
// the lines a person reviews), JSON keeps every byte, and import takes what export wrote.
#include <gmock/gmock.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "model/StoreRevision.h"
#include "model/UserList.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Json = nlohmann::json;

// Erases the line above, in the name; forges a line, in the full name.
const std::string kName = "evil\x1b[1A\x1b[2K\a";
const std::string kFullName = "Ivan\r\nAdministrator\tok\b\x7f";
const std::string kSudoUser = "mallory\x1b[31m\a";

// The control characters of the text but line feeds and tabs (which the output's own lines and
// columns hold), as escapes.
std::string RawControls(const std::string& text) {
  std::string found;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 || byte == 0x7F) && c != '\n' && c != '\t') found += "\\x" + std::to_string(byte);
  }
  return found;
}

struct Output {
  const char* name;
  std::vector<std::string> args;
  bool json;             // exact bytes expected instead of escapes
  const char* shows;     // a part of the output for people, "" for none
  bool removed = false;  // the account removed (a change of the history) before the command
};

void PrintTo(const Output& output, std::ostream* out) { *out << output.name; }

const Output kOutputs[] = {
    {"Show", {"show"}, false, "evil\\x1b[1A\\x1b[2K\\a"},
    {"ShowJson", {"show", "--json"}, true, ""},
    {"UserShow", {"user", "show", kName}, false, "Ivan\\r\\nAdministrator\\tok\\b\\x7f"},
    {"UserList", {"user", "list"}, false, "evil\\x1b[1A\\x1b[2K\\a"},
    {"UserListJson", {"user", "list", "--json"}, true, ""},
    {"History", {"history"}, false, "mallory\\x1b[31m\\a"},
    {"HistoryJson", {"history", "--json"}, true, ""},
    {"HistoryShow", {"history", "show", "2"}, false, "mallory\\x1b[31m\\a"},
    {"DiffOfARevision", {"diff", "1"}, false, "evil\\x1b[1A\\x1b[2K\\a", true},
    {"DiffOfADocument", {"diff", "@document"}, false, "Ivan\\r\\nAdministrator\\tok\\b\\x7f"},
    {"RollbackDryRun", {"rollback", "1", "--dry-run"}, false, "evil\\x1b[1A\\x1b[2K\\a", true},
    {"AMessageNamingAnAccount", {"user", "remove", "ghost\x1b[2J"}, false, "ghost\\x1b[2J"},
};

class ControlCharactersProcessTest : public ::testing::TestWithParam<Output> {
 protected:
  void SetUp() override {
    {
      TUserListClass users;
      users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
      const auto store = OpenMachineStore(temp_.Root());
      users.SaveToRegistry(*store);
    }
    temp_.MakeWindowsDir("C:\\VIRE\\Tarvex");
    // The account another program wrote, then two changes that name who made them through sudo.
    {
      TUserListClass users;
      const auto store = OpenMachineStore(temp_.Root());
      users.LoadFromRegistry(*store);
      users.AddUser(kName, 3, "pw", "", kFullName, "", true);
      users.SaveToRegistry(*store);
    }
    ASSERT_EQ(Run({"set", "ServerTCPPort=6111"}).exitCode, 0);
    ASSERT_EQ(Run({"set", "ServerTCPPort=6112"}).exitCode, 0);
  }

  ProcessResult Run(const std::vector<std::string>& args) {
    std::vector<std::string> line = {"--admin-password-stdin"};
    line.insert(line.end(), args.begin(), args.end());
    return RunProcess(VARNELCTL, line,
                      {.environment = {"VARNEL_ROOT=" + temp_.Dir().string(), "SUDO_USER=" + kSudoUser,
                                       "ASAN_OPTIONS=detect_leaks=0"},
                       .newSession = true},
                      "adm\n");
  }

  TempRoot temp_;
};

TEST_P(ControlCharactersProcessTest, ShownAsEscapesToPeopleAndExactInJson) {
  const Output& o = GetParam();
  if (o.removed) {
    ASSERT_EQ(Run({"user", "remove", kName}).exitCode, 0);
  }
  std::vector<std::string> args = o.args;
  for (std::string& arg : args) {
    if (arg != "@document") continue;
    // The exported document with the account's full name changed: the diff shows both.
    const ProcessResult exported = Run({"export"});
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    Json document = Json::parse(exported.out);
    for (Json& account : document["users"]) {
      if (account["name"] == kName) account["full_name"] = "новое\x1b[H";
    }
    arg = (temp_.Dir() / "document.json").string();
    std::ofstream(arg) << document.dump();
  }
  const ProcessResult result = Run(args);
  // JSON is for programs: its strings escape every control character but DEL, as JSON allows.
  if (!o.json) {
    EXPECT_EQ(RawControls(result.out), "") << result.out;
  }
  EXPECT_EQ(RawControls(result.err), "") << result.err;
  const std::string people = result.out + result.err;
  if (*o.shows != '\0') {
    EXPECT_THAT(people, HasSubstr(o.shows));
  }
  if (!o.json) return;
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // JSON keeps every byte: its own escapes give them back.
  const std::string text = Json::parse(result.out).dump();
  if (o.args[0] == "history") {
    const std::string sudo = Json("sudo: " + kSudoUser).dump();
    EXPECT_THAT(text, HasSubstr(sudo.substr(1, sudo.size() - 2)));
  } else {
    EXPECT_THAT(text, HasSubstr(Json(kName).dump()));
    EXPECT_THAT(text, HasSubstr(Json(kFullName).dump()));
  }
}

INSTANTIATE_TEST_SUITE_P(Outputs, ControlCharactersProcessTest, ::testing::ValuesIn(kOutputs),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// What export writes, control characters and all, import takes back as the configuration it is.
TEST_F(ControlCharactersProcessTest, ImportTakesWhatExportWrote) {
  const ProcessResult exported = Run({"export"});
  ASSERT_EQ(exported.exitCode, 0) << exported.err;
  const fs::path file = temp_.Dir() / "exported.json";
  std::ofstream(file) << exported.out;
  const StoreRevision before = ReadStoreRevision(*OpenMachineStore(temp_.Root()));
  const ProcessResult imported = Run({"import", file.string()});
  EXPECT_EQ(imported.exitCode, 0) << imported.err;
  EXPECT_EQ(RawControls(imported.out + imported.err), "");
  EXPECT_EQ(ReadStoreRevision(*OpenMachineStore(temp_.Root())), before);
}

}  // namespace
