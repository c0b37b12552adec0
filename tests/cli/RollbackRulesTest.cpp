// A rollback goes through the same rules as every write: a revision that another program with
// write access to the store left in the history (bypassing the rules) is refused, naming the
// revision and what it would break, and nothing is written. (A configuration without the
// Administrator, which the history's reconstruction of a revision never gives back, is refused
// by the same rules: tests/model/ConfigWriteTest.cpp.)
#include <functional>

#include "CliFixture.h"
#include "model/ConfigHistory.h"
#include "platform/Registry.h"

namespace {

struct CraftedRevision {
  const char* name;
  std::function<void(TUserListClass&)> craft;  // what the other program did to the accounts
  const char* refusal;                         // what the refusal says it would break (UTF-8)
};

void PrintTo(const CraftedRevision& c, std::ostream* out) { *out << c.name; }

TUserItem& Account(TUserListClass& users, const char* name) { return *users.FindUser(name); }

class RollbackRulesTest : public CliFixture, public ::testing::WithParamInterface<CraftedRevision> {
 protected:
  // Writes the accounts as a revision of the history, with no rule checked, as a program that
  // holds write access to the store but is not this one could.
  void WriteUnchecked(const TUserListClass& users) {
    auto store = Store();
    RegistryTransaction transaction(*store, Registry::Access::Replace);
    RevisionRecorder revision(*store, ChangeSourceOf("another program"));
    revision.ReplaceAccounts(users);
    ASSERT_TRUE(users.SaveToRegistry(*store));
    revision.Commit();
    transaction.Commit();
  }
};

TEST_P(RollbackRulesTest, ARevisionThatBreaksARuleIsRefusedAndNothingIsWritten) {
  StoreThreeAccounts();
  ASSERT_EQ(Admin({"set", "ServerTCPPort=6111"}).code, 0);
  const auto kept = LoadUsers();
  auto crafted = LoadUsers();
  GetParam().craft(*crafted);
  ASSERT_NO_FATAL_FAILURE(WriteUnchecked(*crafted));
  const StoreRevision craftedRevision = ReadStoreRevision(*Store());
  // And back, so that going to the crafted revision would change something.
  ASSERT_NO_FATAL_FAILURE(WriteUnchecked(*kept));
  const std::string before = Dump();

  const CliResult result = Admin({"rollback", std::to_string(craftedRevision)});
  EXPECT_EQ(result.code, 1) << result.out;
  const std::string expected =
      "Ревизия " + std::to_string(craftedRevision) + " не может быть восстановлена: " + GetParam().refusal;
  EXPECT_NE(result.err.find(expected), std::string::npos) << result.err;
  EXPECT_EQ(Dump(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Crafted, RollbackRulesTest,
    ::testing::Values(CraftedRevision{"AdministratorWithAnotherRole",
                                      [](TUserListClass& users) { Account(users, "Administrator").UserType = 3; },
                                      "Имя и права пользователя Administrator изменить нельзя"},
                      CraftedRevision{
                          "AdministratorInOtherLetters",
                          [](TUserListClass& users) { Account(users, "Administrator").UserName = "ADMINISTRATOR"; },
                          "Имя и права пользователя Administrator изменить нельзя"},
                      CraftedRevision{"AdministratorDisabled",
                                      [](TUserListClass& users) { Account(users, "Administrator").Enabled = false; },
                                      "пользователь Administrator остался бы отключен"},
                      CraftedRevision{"PasswordWithTerminalControls",
                                      [](TUserListClass& users) { Account(users, "ivan").Password = "pw\x1b[2J"; },
                                      "Пароль пользователя \"ivan\" не принят: в нем управляющий знак"}),
    [](const ::testing::TestParamInfo<CraftedRevision>& testCase) { return std::string(testCase.param.name); });

// The rules refuse what they must and no more: a rollback to a revision that keeps them is written.
TEST_F(CliFixture, RollbackToARevisionThatKeepsTheRulesIsWritten) {
  StoreThreeAccounts();
  ASSERT_EQ(Admin({"set", "ServerTCPPort=6111"}).code, 0);
  ASSERT_EQ(Admin({"set", "ServerTCPPort=6112"}).code, 0);
  const CliResult result = Admin({"rollback", "1"});
  EXPECT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(LoadSettings().ServerTCPPort, 6111);
}

// The page on view is the window's: a rollback to a revision that differs from the store in it
// alone changes nothing and says so; with --quiet a rollback prints nothing.
TEST_F(CliFixture, RollbackSaysNothingChangedForThePageOnViewAndNothingAtAllWhenQuiet) {
  StoreThreeAccounts();
  ASSERT_EQ(Admin({"set", "ServerTCPPort=6111"}).code, 0);
  ASSERT_EQ(Admin({"set", "ClientTab=0"}).code, 0);
  const std::string before = Dump();
  const CliResult same = Admin({"rollback", "1"});
  EXPECT_EQ(same.code, 0) << same.err;
  EXPECT_TRUE(same.out.starts_with("Изменений нет")) << same.out;
  EXPECT_EQ(Dump(), before);

  ASSERT_EQ(Admin({"set", "ServerTCPPort=6112"}).code, 0);
  const CliResult quiet = Admin({"-q", "rollback", "1"});
  EXPECT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(LoadSettings().ServerTCPPort, 6111);
  EXPECT_FALSE(LoadSettings().ClientTab);
}

}  // namespace
