/*
 * Checks the rules behind a user account form: the texts and row style shown in the list, the
 * filling of the form from an account, the checks on what was typed, and the storing of the
 * result. An account goes through EditorFieldsOf into TUserEditorFields, CheckEditedUser refuses
 * bad input by throwing AppError, and StoreUser puts the fields into a TUserListClass. Names are
 * compared without regard to letter case, passwords byte for byte. Expected Russian texts go
 * through Ansi because the functions return ANSI strings, not the UTF-8 of this source.
 */
#include "model/UserEditor.h"

#include <gtest/gtest.h>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/UserList.h"

namespace {

TEST(UserEditor, AccessReportsSummary) {
  EXPECT_EQ(AccessReportsSummary(""), Ansi("НЕ НАСТРОЕНО"));
  EXPECT_EQ(AccessReportsSummary("NoAccess"), Ansi("НЕТ"));
  // Only the exact word means no access.
  EXPECT_EQ(AccessReportsSummary("noaccess"), Ansi("НАСТРОЕНО"));
  // The whole text is compared, so one trailing semicolon already turns the word into an ordinary
  // list.
  EXPECT_EQ(AccessReportsSummary("NoAccess;"), Ansi("НАСТРОЕНО"));
  EXPECT_EQ(AccessReportsSummary("1.2;2.20;"), Ansi("НАСТРОЕНО"));
}

// Roles 0 to 3 are also the positions of their items in the list; another number gives -1, the
// position of no item.
TEST(UserEditor, RoleItemOfKeepsTheListAndLeavesOthersUnchosen) {
  for (std::int32_t role : {0, 1, 2, 3}) EXPECT_EQ(RoleItemOf(role), role);
  for (std::int32_t role : {-1, 4, 77, INT32_MIN}) EXPECT_EQ(RoleItemOf(role), -1) << role;
}

TEST(UserEditor, EditorFieldsOfShowsTheAccount) {
  TUserItem user;
  user.UserName = "ivanov";
  user.FullName = Ansi("Иванов И.И.");
  user.Password = "pw";
  // A role outside 0 to 3, so the form must show no role chosen.
  user.UserType = 9;
  user.AddrList = "10.0.0.*";
  user.Reports = "NoAccess";
  user.Enabled = false;
  const TUserEditorFields fields = EditorFieldsOf(user);
  EXPECT_EQ(fields.UserName, "ivanov");
  EXPECT_EQ(fields.FullName, Ansi("Иванов И.И."));
  EXPECT_EQ(fields.Password, "pw");
  // The confirmation is filled from the stored password, so a form left untouched passes the
  // comparison in CheckEditedUser.
  EXPECT_EQ(fields.ConfirmPassword, "pw");
  EXPECT_EQ(fields.AddrList, "10.0.0.*");
  EXPECT_EQ(fields.Reports, "NoAccess");
  EXPECT_EQ(fields.UserType, -1);
  EXPECT_FALSE(fields.Enabled);
}

TEST(UserEditor, IsAdministratorInAnyLetterCase) {
  EXPECT_TRUE(IsAdministrator("Administrator"));
  EXPECT_TRUE(IsAdministrator("ADMINISTRATOR"));
  EXPECT_TRUE(IsAdministrator("administrator"));
  // The whole name must match; a longer name that starts with it is an ordinary account.
  EXPECT_FALSE(IsAdministrator("Administrator2"));
  EXPECT_FALSE(IsAdministrator(""));
}

// Gives each test a list of two accounts: index 0 is the Administrator without a password, index 1
// is an account with password "p". The cases below refer to them by these positions.
class CheckEditedUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    users.AddUser("Administrator", 0, "", "", "Administrator", "", true);
    users.AddUser(Ansi("Петров"), 2, "p", "", "", "", true);
  }
  static TUserEditorFields Fields(std::string name, std::string password, std::string confirm) {
    TUserEditorFields fields;
    fields.UserName = std::move(name);
    fields.Password = std::move(password);
    fields.ConfirmPassword = std::move(confirm);
    return fields;
  }
  // The message of the refusal, or nothing when the fields pass.
  std::string Refusal(std::uint8_t mode, int index, const TUserEditorFields& fields) const {
    // Only AppError counts as a refusal; another exception escapes and fails the test.
    try {
      CheckEditedUser(users, mode, index, fields);
    } catch (const AppError& error) {
      return error.Message();
    }
    return {};
  }
  TUserListClass users;
};

TEST_F(CheckEditedUserTest, Refusals) {
  struct Case {
    const char* what;
    std::uint8_t mode;
    int index;
    TUserEditorFields fields;
    std::string refusal;
  };
  // Adding passes index -1, since no account is being edited, and a name then clashes with either
  // stored account. Changing index 1 leaves that account out of the search for duplicates: its own
  // name in capitals passes, while "administrator" clashes with index 0. The message quotes the
  // name as typed, not as stored.
  const Case cases[] = {
      {"new account", emAdd, -1, Fields("sidorov", "a", "a"), ""},
      {"add with a differing confirmation", emAdd, -1, Fields("sidorov", "a", "b"),
       Ansi("Не верно подтверждение пароля")},
      {"add with an empty name", emAdd, -1, Fields("", "a", "a"), Ansi("Не указано имя пользователя")},
      {"add a name another account has, other case", emAdd, -1, Fields(Ansi("пЕТРОВ"), "", ""),
       Ansi("Пользователь \"пЕТРОВ\" уже есть в списке")},
      {"add a second Administrator", emAdd, -1, Fields("ADMINISTRATOR", "", ""),
       Ansi("Пользователь \"ADMINISTRATOR\" уже есть в списке")},
      {"change keeping the name", emChange, 1, Fields(Ansi("Петров"), "p", "p"), ""},
      {"rename to its own name in other case", emChange, 1, Fields(Ansi("ПЕТРОВ"), "p", "p"), ""},
      {"rename to another account's name", emChange, 1, Fields("administrator", "p", "p"),
       Ansi("Пользователь \"administrator\" уже есть в списке")},
      {"change to an empty name", emChange, 1, Fields("", "p", "p"), Ansi("Не указано имя пользователя")},
      {"change with a differing confirmation", emChange, 1, Fields(Ansi("Петров"), "p", "P"),
       Ansi("Не верно подтверждение пароля")},
      {"confirmation compared byte for byte", emChange, 0, Fields("Administrator", "pw", "pw "),
       Ansi("Не верно подтверждение пароля")},
  };
  for (const Case& c : cases) EXPECT_EQ(Refusal(c.mode, c.index, c.fields), c.refusal) << c.what;
}

TEST(UserEditor, StoreUserAddsOrChangesInPlaceEveryFieldWhereItBelongs) {
  // Every field a text of its own, so a field stored in another's place shows.
  TUserEditorFields fields;
  fields.UserName = "b";
  fields.FullName = "Bee";
  fields.Password = "pw";
  // Differs from the password on purpose: StoreUser does not compare the two, and only Password
  // reaches the account.
  fields.ConfirmPassword = "confirmation";
  fields.AddrList = "1.1.1.1";
  fields.Reports = "NoAccess";
  fields.UserType = 3;
  fields.Enabled = false;
  TUserListClass users;
  users.AddUser("a", 0, "", "", "", "", true);
  // Index -1 appends. The list held one account, so the new one gets position 1, which is
  // returned.
  EXPECT_EQ(StoreUser(users, -1, fields), 1);
  const TUserItem& added = users.GetUser(1);
  EXPECT_EQ(added.UserName, "b");
  EXPECT_EQ(added.FullName, "Bee");
  EXPECT_EQ(added.Password, "pw");
  EXPECT_EQ(added.AddrList, "1.1.1.1");
  EXPECT_EQ(added.Reports, "NoAccess");
  EXPECT_EQ(added.UserType, 3);
  EXPECT_FALSE(added.Enabled);

  // The address is kept to show that a change edits the item in the list and does not put another
  // in its place.
  const TUserItem* first = &users.GetUser(0);
  fields.UserName = "c";
  fields.Reports = "1.2;";
  // No role chosen is stored as -1; StoreUser neither refuses it nor keeps the earlier role.
  fields.UserType = -1;
  fields.Enabled = true;
  EXPECT_EQ(StoreUser(users, 0, fields), 0);
  EXPECT_EQ(&users.GetUser(0), first);
  EXPECT_EQ(first->UserName, "c");
  EXPECT_EQ(first->FullName, "Bee");
  EXPECT_EQ(first->Reports, "1.2;");
  EXPECT_EQ(first->UserType, -1);
  EXPECT_TRUE(first->Enabled);
  EXPECT_EQ(users.Count(), 2);
  // With two accounts the valid positions are 0 and 1, so 2 is just past the end and is refused.
  EXPECT_THROW(StoreUser(users, 2, fields), AppError);
}

// Five of the parameters are texts the compiler cannot tell apart, so swapped arguments would go
// unnoticed without this check. The addresses come before the full name.
TEST(UserEditor, PositionalAddUserPutsEachFieldWhereItBelongs) {
  TUserListClass users;
  users.AddUser("name", 2, "password", "addresses", "full name", "reports", false);
  const TUserItem& user = users.GetUser(0);
  EXPECT_EQ(user.UserName, "name");
  EXPECT_EQ(user.UserType, 2);
  EXPECT_EQ(user.Password, "password");
  EXPECT_EQ(user.AddrList, "addresses");
  EXPECT_EQ(user.FullName, "full name");
  EXPECT_EQ(user.Reports, "reports");
  EXPECT_FALSE(user.Enabled);
}

// Both spellings of the name find the account at index 0, which is disabled, so the enabled "IVAN"
// at index 1 never decides the style. A name with no account gets the default style.
TEST(UserEditor, RowStyleFollowsTheFirstAccountOfTheName) {
  TUserListClass users;
  users.AddUser("Ivan", 0, "", "", "", "", false);
  users.AddUser("IVAN", 0, "", "", "", "", true);
  users.AddUser("Olga", 0, "", "", "", "", true);
  EXPECT_EQ(RowStyleOf(users, "IVAN"), TUserRowStyle::Disabled);
  EXPECT_EQ(RowStyleOf(users, "Ivan"), TUserRowStyle::Disabled);
  EXPECT_EQ(RowStyleOf(users, "olga"), TUserRowStyle::Enabled);
  EXPECT_EQ(RowStyleOf(users, "nobody"), TUserRowStyle::Default);
}

TEST(UserEditor, PasswordColumnText) {
  EXPECT_EQ(PasswordColumnText(""), Ansi("НЕТ"));
  // A single space is a password too; only the empty text counts as none.
  EXPECT_EQ(PasswordColumnText(" "), Ansi("ЕСТЬ"));
}

}  // namespace
