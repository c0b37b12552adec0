/*
 * Checks how two configurations, each a set of general settings and an account list, are compared.
 * Account cases build the same list twice, edit the second and compare it with the first under
 * equal settings; the settings test does the reverse with empty account lists. Accounts are paired
 * by name without regard to letter case, and the result gives the changed fields and the positions
 * on both sides. A change of order is reported by a flag of its own.
 */
#include "model/ConfigDiff.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/Cp1251.h"

namespace {

using AF = AccountField;
using Kind = AccountChangeKind;

// Three accounts as a station holds them; each case edits a copy.
void Station(TUserListClass& users) {
  // The cases refer to these accounts by index, so their order must stay. The values matter too:
  // "guest" is disabled, has no full name and has "NoAccess" as reports, so the case that edits
  // three fields really changes all three.
  users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
  users.AddUser(Ansi("оператор"), 2, "op-secret", Ansi("192.168.1.*=касса"), Ansi("Иванов"), "1.2;", true);
  users.AddUser("guest", 3, "", "", "", "NoAccess", false);
}

// edit is applied to the later list. An expected change holds the kind, the name, the changed
// fields, then the index before and the index after, with -1 on the side where the account is
// absent.
struct AccountCase {
  const char* name;
  std::function<void(TUserListClass&)> edit;
  std::vector<AccountChange> expected;
  bool orderChanged;
};

TEST(ConfigDiffTest, AccountsAreComparedByNameInAnyLetterCase) {
  const std::string op = Ansi("оператор");
  const std::vector<AccountCase> cases = {
      {"same", [](TUserListClass&) {}, {}, false},
      {"password only",
       [](TUserListClass& u) { u.GetUser(1).Password = "new"; },
       {{Kind::Changed, op, {AF::Password}, 1, 1}},
       false},
      {"several fields",
       [](TUserListClass& u) {
         // The fields are set in the order Enabled, Reports, FullName but expected as FullName,
         // Reports, Enabled: the comparison lists them in its own order, not that of the edits.
         u.GetUser(2).Enabled = true;
         u.GetUser(2).Reports = "";
         u.GetUser(2).FullName = Ansi("Гость");
       },
       {{Kind::Changed, "guest", {AF::FullName, AF::Reports, AF::Enabled}, 2, 2}},
       false},
      {"name in other letter case",
       [](TUserListClass& u) { u.GetUser(1).UserName = Ansi("ОПЕРАТОР"); },
       {{Kind::Changed, Ansi("ОПЕРАТОР"), {AF::UserName}, 1, 1}},
       false},
      {"removed and added",
       [](TUserListClass& u) {
         // The new account takes index 2, the place of the deleted one, yet the names differ, so
         // this is a removal and an addition, with the removal listed first. The order does not
         // count as changed.
         u.DeleteUser(2);
         u.AddUser("kassir", 2, "k", "", "", "", true);
       },
       {{Kind::Removed, "guest", {}, 2, -1}, {Kind::Added, "kassir", {}, -1, 2}},
       false},
      {"renamed is removed and added",
       [](TUserListClass& u) { u.GetUser(2).UserName = "visitor"; },
       {{Kind::Removed, "guest", {}, 2, -1}, {Kind::Added, "visitor", {}, -1, 2}},
       false},
      {"other order",
       [](TUserListClass& u) {
         // After the swap index 1 is "guest", which moved from 2 and also gets a new type. The
         // other account moved as well but has no changed field, so the order flag alone speaks
         // for it.
         std::swap(u.Items[1], u.Items[2]);
         u.GetUser(1).UserType = 1;
       },
       {{Kind::Changed, "guest", {AF::UserType}, 2, 1}},
       true},
      {"addresses",
       [](TUserListClass& u) { u.GetUser(1).AddrList += ";DENY"; },
       {{Kind::Changed, op, {AF::AddrList}, 1, 1}},
       false},
  };
  for (const AccountCase& c : cases) {
    SCOPED_TRACE(c.name);
    TUserListClass before;
    TUserListClass after;
    Station(before);
    Station(after);
    c.edit(after);
    const ConfigDiff diff = CompareConfigurations(GeneralSettings{}, before, GeneralSettings{}, after);
    EXPECT_TRUE(diff.settings.empty());
    EXPECT_EQ(diff.accounts, c.expected);
    EXPECT_EQ(diff.orderChanged, c.orderChanged);
    // The settings are equal here, so the result is empty exactly when no account changed and the
    // order is the same.
    EXPECT_EQ(diff.Empty(), c.expected.empty() && !c.orderChanged);
  }
}

TEST(ConfigDiffTest, EachSettingIsNamedWithItsStoredText) {
  GeneralSettings after;
  after.RegRequest = false;
  after.ComputerName = Ansi("сервер");
  after.PeriodAllSmena = -1;
  after.ServerTCPPort = 6111;
  after.UseDCOM = false;
  const TUserListClass none;
  const ConfigDiff diff = CompareConfigurations(GeneralSettings{}, none, after, none);
  // Values are compared as text, old before new, with booleans written as "1" and "0". Settings
  // left at their defaults, such as ClientTCPPort, do not appear.
  const std::vector<SettingChange> expected = {{"RegRequest", "1", "0"},
                                               {"ComputerName", "LOCALHOST", Ansi("сервер")},
                                               {"PeriodAllSmena", "0", "-1"},
                                               {"ServerTCPPort", "6110", "6111"},
                                               {"UseDCOM", "1", "0"}};
  EXPECT_EQ(diff.settings, expected);
  EXPECT_TRUE(diff.accounts.empty());
  EXPECT_TRUE(CompareConfigurations(after, none, after, none).Empty());
}

// A name repeated in one list (a store another program wrote) is matched once per account.
TEST(ConfigDiffTest, RepeatedNameIsMatchedOnce) {
  // The single "a" is paired with the first "a" of the later list. "A" at index 1 would match it
  // too, but that partner is used up, so "A" counts as added: -1 before, 1 after.
  TUserListClass before;
  before.AddUser("a", 2, "", "", "", "", true);
  TUserListClass after;
  after.AddUser("a", 2, "", "", "", "", true);
  after.AddUser("A", 2, "", "", "", "", true);
  const ConfigDiff diff = CompareConfigurations(GeneralSettings{}, before, GeneralSettings{}, after);
  const std::vector<AccountChange> expected = {{Kind::Added, "A", {}, -1, 1}};
  EXPECT_EQ(diff.accounts, expected);
}

}  // namespace
