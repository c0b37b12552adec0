// The entries varnelctl's commands leave in the system log, recorded in place of the system's:
// one for each change written, with its counts and outcome, one for each refused Administrator
// password, none for what writes nothing, and never a password.
#include <gmock/gmock.h>

#include "CliFixture.h"
#include "cli/SystemLogEntries.h"
#include "model/PasswordCipher.h"
#include "platform/SystemAccount.h"
#include "platform/SystemLog.h"
#include "support/FaultyRegistry.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The arguments of one Write call. The text is an owned copy, since the view passed in need not
// outlive the call.
struct Entry {
  LogLevel level;
  LogEvent event;
  std::string text;
};

// Stands in for the system log and keeps the entries in the order they were written, so a test can
// count them as well as read them.
class RecordingLog final : public SystemLog {
 public:
  bool Write(LogLevel level, LogEvent event, std::string_view utf8) override {
    entries.push_back({level, event, std::string(utf8)});
    return true;
  }
  std::vector<Entry> entries;
};

class SystemLogEntriesTest : public CliFixture {
 protected:
  // The accounts are saved directly to the store and not through a command, so each test starts
  // with an empty log.
  SystemLogEntriesTest() {
    // log_ is declared further down but already exists here, because member initializers run
    // before the constructor's body.
    platform_.log = log_;
    temp_.MakeWindowsDir(ServerDir);
    TUserListClass users;
    users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    users.AddUser("ivan", 2, "p1", "", "Ivan", "", true);
    users.SaveToRegistry(*Store());
    adminPassword_ = "adm";
  }

  // The one entry the command left.
  Entry Only() {
    // A failed EXPECT does not end the function, and front() on an empty vector is undefined. The
    // blank Entry lets the caller go on and fail on its own comparisons.
    EXPECT_EQ(log_->entries.size(), 1u);
    return log_->entries.empty() ? Entry{} : log_->entries.front();
  }
  // Imports the document from a file.
  CliResult Import(const std::string& document, std::vector<std::string> more = {}) {
    // The file is written under its Windows path, while the command line needs the place where
    // that path lies on the host.
    temp_.Root().WriteFile("C:\\VIRE\\Tarvex\\doc.json", document);
    std::vector<std::string> args{"import", temp_.Root().HostPath("C:\\VIRE\\Tarvex\\doc.json").string()};
    args.insert(args.end(), more.begin(), more.end());
    return Admin(args);
  }
  // The end of each entry. The account name comes in code page 1251 and the entries are UTF-8, so
  // it is converted; asking for it at run time lets the tests pass under whichever account runs
  // them.
  std::string Who() const { return "; пользователь системы: " + cp1251::ToUtf8(SystemAccountName()); }

  // Shared with platform_, so the entries can still be read here after a command has finished.
  std::shared_ptr<RecordingLog> log_ = std::make_shared<RecordingLog>();
};

// One command that succeeds and writes, with the entry expected from it.
struct ChangeCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // after the Administrator password
  std::string text;   // the entry, without who wrote it
};

class ChangeEntryTest : public SystemLogEntriesTest, public ::testing::WithParamInterface<ChangeCase> {};

// The text is compared whole, not in part, so anything added to an entry, an argument or a
// password for instance, fails the row.
TEST_P(ChangeEntryTest, OneInformationEntryPerChangeWritten) {
  const CliResult result = Admin(GetParam().args, GetParam().input);
  ASSERT_EQ(result.code, ExitDone) << result.err;
  const Entry entry = Only();
  EXPECT_EQ(entry.level, LogLevel::Information);
  EXPECT_EQ(entry.event, LogEvent::ChangeWritten);
  EXPECT_EQ(entry.text, GetParam().text + Who());
}

const std::string kNoAccounts = "учетные записи: добавлено 0, удалено 0, изменено 0";

// TwoSettings gives three assignments but expects a count of 2: a setting given the value it
// already has is not a change. A rename counts as one account changed, not as one removed and one
// added. AccountRemoved asks for IVAN and removes ivan, so account names are matched without
// regard to case.
INSTANTIATE_TEST_SUITE_P(
    Commands, ChangeEntryTest,
    ::testing::Values(ChangeCase{"TwoSettings",
                                 {"set", "ServerTCPPort=6111", "UseDCOM=tcp", "RegRequest=1"},
                                 "",
                                 "varnelctl set: записано; " + kNoAccounts + "; параметров изменено: 2"},
                      ChangeCase{"AccountAdded",
                                 {"user", "add", "petr", "--role", "2", "--password-stdin"},
                                 "Секрет-9\n",
                                 "varnelctl user add: записано; учетные записи: добавлено 1, удалено 0, изменено 0; "
                                 "параметров изменено: 0"},
                      ChangeCase{"AccountRenamed",
                                 {"user", "modify", "ivan", "--name", "ivan2"},
                                 "",
                                 "varnelctl user modify: записано; учетные записи: добавлено 0, удалено 0, изменено 1; "
                                 "параметров изменено: 0"},
                      ChangeCase{"PasswordChanged",
                                 {"user", "passwd", "ivan", "--password-stdin"},
                                 "Секрет-9\n",
                                 "varnelctl user passwd: записано; учетные записи: добавлено 0, удалено 0, изменено 1; "
                                 "параметров изменено: 0"},
                      ChangeCase{"AccountRemoved",
                                 {"user", "remove", "IVAN"},
                                 "",
                                 "varnelctl user remove: записано; учетные записи: добавлено 0, удалено 1, изменено 0; "
                                 "параметров изменено: 0"}),
    [](const auto& param) { return std::string(param.param.name); });

// The document is exported while ivan exists and the port has its first value. Both are then
// changed in the store, so importing the document brings back one account and one setting: added
// 1, settings changed 1.
TEST_F(SystemLogEntriesTest, ImportCountsWhatItReplaces) {
  const CliResult exported = Admin({"export"});
  ASSERT_EQ(exported.code, ExitDone) << exported.err;
  // Another store's document: ivan gone, the port changed.
  std::string document = exported.out;
  ASSERT_TRUE(Admin({"user", "remove", "ivan"}).code == ExitDone);
  ASSERT_TRUE(Admin({"set", "ServerTCPPort=7000"}).code == ExitDone);
  // The removal and the port change each left an entry of their own, and Only() accepts exactly
  // one.
  log_->entries.clear();
  const CliResult result = Import(document);
  ASSERT_EQ(result.code, ExitDone) << result.err;
  EXPECT_EQ(Only().text,
            "varnelctl import: записано; учетные записи: добавлено 1, удалено 0, изменено 0; "
            "параметров изменено: 1" +
                Who());
}

TEST_F(SystemLogEntriesTest, NothingWrittenLeavesNoEntry) {
  ASSERT_EQ(Admin({"set", "ServerTCPPort=6111"}).code, ExitDone);
  log_->entries.clear();
  // The same value a second time, so there is nothing to write.
  ASSERT_EQ(Admin({"set", "ServerTCPPort=6111"}).code, ExitDone);
  // ivan is enabled already, so this succeeds without a change as well.
  ASSERT_EQ(Admin({"user", "enable", "ivan"}).code, ExitDone);
  ASSERT_EQ(Admin({"show"}).code, ExitDone);
  const std::string document = Admin({"export"}).out;
  // Makes the store differ from the document just exported. Without a difference the dry run below
  // would have nothing to report and would prove nothing about the log.
  ASSERT_EQ(Admin({"user", "remove", "ivan"}).code, ExitDone);
  log_->entries.clear();
  // The exit code shows that the import found changes to make; the empty log shows that a dry run
  // does not record them as written.
  ASSERT_EQ(Import(document, {"--dry-run"}).code, ExitWouldChange);
  EXPECT_TRUE(log_->entries.empty());
}

TEST_F(SystemLogEntriesTest, WrongAdministratorPasswordIsAWarning) {
  // Differs from the stored password in case only: passwords are compared exactly, unlike account
  // names.
  adminPassword_ = "ADM";
  const CliResult result = Admin({"user", "remove", "ivan"});
  EXPECT_EQ(result.code, ExitRefused);
  const Entry entry = Only();
  EXPECT_EQ(entry.level, LogLevel::Warning);
  EXPECT_EQ(entry.event, LogEvent::PasswordRefused);
  EXPECT_EQ(entry.text, "varnelctl user remove: отказ — неверный пароль пользователя Administrator" + Who());
  EXPECT_THAT(entry.text, Not(HasSubstr("ADM ")));
}

TEST_F(SystemLogEntriesTest, AFailedWriteIsAnErrorWithItsReason) {
  // The wrapper sits on the store the fixture has filled, so the Administrator password can still
  // be checked and the command gets as far as its write before it fails.
  platform_.openStore = [](const MachineRoot& root) -> std::unique_ptr<Registry> {
    auto store = std::make_unique<FaultyRegistry>(OpenSystemStore(root));
    store->failingWrite = 0;
    return store;
  };
  const CliResult result = Admin({"set", "ServerTCPPort=6111"});
  EXPECT_EQ(result.code, ExitRefused);
  const Entry entry = Only();
  EXPECT_EQ(entry.level, LogLevel::Error);
  EXPECT_EQ(entry.event, LogEvent::ChangeFailed);
  // Only the beginning is compared, which leaves open the name of the value whose write failed.
  // The check after it makes sure that the account still follows the reason.
  EXPECT_THAT(entry.text, HasSubstr("varnelctl set: не записано: Failed to set data for '"));
  EXPECT_THAT(entry.text, ::testing::EndsWith(Who()));
}

TEST_F(SystemLogEntriesTest, NoEntryHoldsAPasswordOrItsEncipheredText) {
  const std::string password = "Секрет-9";
  ASSERT_EQ(Admin({"user", "add", "petr", "--role", "2", "--password-stdin"}, password + "\n").code, ExitDone);
  const auto store = Store();
  // Read from the registry itself, to get the record exactly as stored with the password
  // enciphered in it.
  const std::string stored = store->ReadString(*store->OpenKeyReadOnly(UsersKey), "petr");
  // Empty text is found in every string, so an empty record would make the check below fail for a
  // misleading reason.
  ASSERT_FALSE(stored.empty());
  const std::string entry = Only().text;
  EXPECT_THAT(entry, Not(HasSubstr(password)));
  // The record holds 1251 bytes and the entry is UTF-8. Compared unconverted, a leaked record with
  // bytes above 0x7F would go unnoticed.
  EXPECT_THAT(entry, Not(HasSubstr(cp1251::ToUtf8(stored))));
  EXPECT_THAT(entry, Not(HasSubstr("adm")));
}

}  // namespace
