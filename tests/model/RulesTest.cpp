// The rules every way in shares: the start-up gate, the account fields, the general settings.
#include <gmock/gmock.h>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AccountRules.h"
#include "model/AdministratorLogin.h"
#include "model/PasswordCipher.h"
#include "model/SettingRules.h"
#include "model/StoreLimits.h"
#include "model/UserEditor.h"
#include "support/ErrorOf.h"
#include "support/PauseRecorder.h"

namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// ---- the gate ----

struct GateCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters, digits or underscores.
  const char* name;
  bool rights;
  std::optional<std::string> remembered;  // nothing: the settings key could not be opened
  std::optional<std::string> typed;       // nothing: cancelled
  GateResult result;
  // Compared with the start of the message, so the table can hold just its first words.
  std::string refusal;  // UTF-8, empty for none
  bool asked;
  // True for one pause of two seconds, which is expected after a wrong password and in no other
  // case of the table.
  bool paused;
};

class GateTest : public ::testing::TestWithParam<GateCase> {};

TEST_P(GateTest, RunsTheStepsInOrderWithTheirMessages) {
  const GateCase& c = GetParam();
  PauseRecorder pauses;
  std::vector<std::string> refusals;
  bool loaded = false;
  bool asked = false;
  // Each step after the rights check records that it was called, so the test can tell how far the
  // gate went. The lambdas hold references to locals and must not be kept beyond this test.
  StartupGateSteps steps;
  steps.hasRights = [&] { return c.rights; };
  steps.load = [&] {
    loaded = true;
    return c.remembered;
  };
  steps.askPassword = [&] {
    asked = true;
    return c.typed;
  };
  steps.refuse = [&](const std::string& message) { refusals.push_back(message); };

  EXPECT_EQ(PassStartupGate(steps), c.result);
  // The settings are read exactly when the rights are there: without rights the gate must stop
  // before touching them.
  EXPECT_EQ(loaded, c.rights);
  EXPECT_EQ(asked, c.asked);
  if (c.refusal.empty()) {
    EXPECT_TRUE(refusals.empty());
  } else {
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_TRUE(refusals[0].starts_with(Ansi(c.refusal)));
  }
  EXPECT_EQ(pauses.pauses, c.paused ? std::vector{2000ms} : std::vector<std::chrono::milliseconds>{});
}

// The order of the steps shows in the asked column: missing rights, a key that could not be opened
// and the remembered text of the Sentinel case each refuse before the password is asked. In the
// Sentinel case the typed text is equal and still does not help. "PW" against "pw" fails, so
// letter case counts. Cancelling ends without a message or a pause.
INSTANTIATE_TEST_SUITE_P(
    Cases, GateTest,
    ::testing::Values(GateCase{"NoRights", false, "", "", GateResult::Refused, "Для запуска программы необходимы права",
                               false, false},
                      GateCase{"KeyNotOpened", true, std::nullopt, "", GateResult::Refused,
                               "Ошибка чтения параметров реестра", false, false},
                      GateCase{"Sentinel", true, "*qlxrt*", "*qlxrt*", GateResult::Refused,
                               "Ошибка с анализом паролей!", false, false},
                      GateCase{"Cancelled", true, "pw", std::nullopt, GateResult::Cancelled, "", true, false},
                      GateCase{"Wrong", true, "pw", "PW", GateResult::Refused,
                               "Пароль неверный. Приложение будет закрыто!", true, true},
                      GateCase{"Right", true, "pw", "pw", GateResult::Passed, "", true, false},
                      GateCase{"EmptyOnAFreshStore", true, "", "", GateResult::Passed, "", true, false}),
    [](const auto& param) { return std::string(param.param.name); });

// The rights message keeps its exact form (the window and the command line show it as it is).
TEST(GateMessages, RightsMessageHasItsBlankAndNoFullStop) {
  EXPECT_TRUE(AdminRightsMessage().starts_with(Ansi("Для запуска программы необходимы права администратора \r\n")));
  EXPECT_NE(AdminRightsMessage().back(), '.');
}

// ---- account fields ----

struct AccountCase {
  const char* name;
  // Kept as a function so that the refusal is raised inside ErrorOf and not while the table is
  // being built.
  std::function<void()> check;
  std::string message;  // UTF-8 part of the refusal, empty when accepted
};

class AccountRulesTest : public ::testing::TestWithParam<AccountCase> {};

TEST_P(AccountRulesTest, RefusesWithTheOperatorsMessage) {
  // ErrorOf gives the text of the error raised by the check, or an empty string when it raises
  // none.
  const std::string message = ErrorOf(GetParam().check);
  if (GetParam().message.empty()) {
    EXPECT_EQ(message, "");
  } else {
    EXPECT_THAT(message, HasSubstr(Ansi(GetParam().message)));
  }
}

// Builds the account as it was before the change. The name can be replaced, which gives an
// ordinary account for the case where changes are allowed.
TUserItem Administrator(std::int32_t role = 0, std::string name = "Administrator") {
  TUserItem user;
  user.UserName = std::move(name);
  user.UserType = role;
  return user;
}

// Texts with a NUL inside are built with an explicit length, such as 9 bytes for the name with a
// NUL after "host"; without it the string would end there and the check would see "host" alone.
// The service text is refused as a password for the Administrator's name in capitals too, but
// accepted for ivan. For the kept Administrator the old role counts and not the number 0: role 7
// staying 7 passes, 0 becoming 1 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountRulesTest,
    ::testing::Values(
        AccountCase{"EmptyName", [] { CheckUserName(""); }, "Не указано имя пользователя"},
        AccountCase{"NulInName", [] { CheckUserName(std::string("host\0evil", 9)); },
                    "Поле \"Пользователь\" содержит знак NUL"},
        AccountCase{"LongestName", [] { CheckUserName(std::string(MaxUserNameBytes, 'a')); }, ""},
        // With its "$Type" the value name would be 16,384 characters: Windows refuses it.
        AccountCase{"NameOneLonger", [] { CheckUserName(std::string(MaxUserNameBytes + 1, 'a')); },
                    "Имя пользователя длиннее 16378 знаков"},
        AccountCase{"NulInAText", [] { CheckStoredText(std::string("a\0b", 3), Ansi("ФИО пользователя")); },
                    "Поле \"ФИО пользователя\" содержит знак NUL"},
        AccountCase{"OrdinaryPassword", [] { CheckNewPassword("ivan", Ansi("Пароль с пробелом ")); }, ""},
        AccountCase{"EmptyPassword", [] { CheckNewPassword("Administrator", ""); }, ""},
        AccountCase{"LineFeedInAPassword", [] { CheckNewPassword("ivan", "a\nb"); },
                    "Пароль пользователя \"ivan\" не принят: в нем управляющий знак"},
        AccountCase{"TabInAPassword", [] { CheckNewPassword("ivan", "a\tb"); }, "в нем управляющий знак"},
        AccountCase{"DeleteInAPassword", [] { CheckNewPassword("ivan", "a\x7F"); }, "в нем управляющий знак"},
        AccountCase{"NulInAPassword", [] { CheckNewPassword("ivan", std::string("a\0", 2)); },
                    "в нем управляющий знак"},
        AccountCase{"SentinelForTheAdministrator", [] { CheckNewPassword("ADMINISTRATOR", "*qlxrt*"); },
                    "Пароль пользователя \"ADMINISTRATOR\" не принят: это служебный текст"},
        AccountCase{"SentinelForAnotherAccount", [] { CheckNewPassword("ivan", "*qlxrt*"); }, ""},
        AccountCase{"AdministratorKept", [] { CheckAdministratorKept(Administrator(7), "Administrator", 7); }, ""},
        AccountCase{"AdministratorRoleChanged", [] { CheckAdministratorKept(Administrator(), "Administrator", 1); },
                    "Имя и права пользователя Administrator изменить нельзя"},
        AccountCase{"AdministratorLetterCaseChanged",
                    [] { CheckAdministratorKept(Administrator(), "administrator", 0); },
                    "Имя и права пользователя Administrator изменить нельзя"},
        AccountCase{"OtherAccountChanges", [] { CheckAdministratorKept(Administrator(0, "ivan"), "petr", 3); }, ""}),
    [](const auto& param) { return std::string(param.param.name); });

// The users page and the command line check an edited account through the same function.
TEST(EditedAccount, ANewLockoutPasswordIsRefusedAndAKeptOneIsNot) {
  TUserListClass users;
  users.AddUser("Administrator", 0, "old", "", "Administrator", "", true);
  // AddUser takes the tab without complaint, which lets the list hold a password that
  // CheckNewPassword would refuse.
  users.AddUser("odd", 1, "a\tb", "", "", "", true);  // stored by another program
  TUserEditorFields administrator = EditorFieldsOf(users.GetUser(0));
  // Both password fields get the same text, so the refusal cannot come from a mismatch.
  administrator.Password = administrator.ConfirmPassword = "*qlxrt*";
  EXPECT_THAT(ErrorOf([&] { CheckEditedUser(users, emChange, 0, administrator); }),
              HasSubstr(Ansi("Пароль пользователя \"Administrator\" не принят")));
  // The fields start with the stored password, and just the full name changes; an unchanged
  // password must not block that edit.
  TUserEditorFields odd = EditorFieldsOf(users.GetUser(1));
  odd.FullName = "renamed";
  EXPECT_EQ(ErrorOf([&] { CheckEditedUser(users, emChange, 1, odd); }), "");
  TUserEditorFields added;
  added.UserName = "new";
  added.Password = added.ConfirmPassword = "a\tb";
  // A new account has no index yet, hence -1, and no stored password to keep, so its password is
  // checked.
  EXPECT_THAT(ErrorOf([&] { CheckEditedUser(users, emAdd, -1, added); }), HasSubstr(Ansi("управляющий знак")));
}

// ---- settings ----

struct SettingCase {
  const char* name;
  const char* setting;
  std::string value;
  std::string message;  // UTF-8 part of the refusal, empty when accepted
  // Called for accepted cases, which therefore must supply it; refused cases may leave it empty.
  std::function<bool(const GeneralSettings&)> holds = nullptr;
};

class SettingRulesTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(SettingRulesTest, TakesWhatTheWindowCanChoose) {
  GeneralSettings settings;
  const std::string message = ErrorOf([&] { SetSettingFromText(settings, GetParam().setting, GetParam().value); });
  if (GetParam().message.empty()) {
    EXPECT_EQ(message, "");
    EXPECT_TRUE(GetParam().holds(settings));
  } else {
    EXPECT_THAT(message, HasSubstr(Ansi(GetParam().message)));
    // A refused text must leave the settings untouched, equal to a newly made object.
    EXPECT_EQ(settings, GeneralSettings{});
  }
}

// A leading $ marks hexadecimal: $17DE is 4096 + 1792 + 208 + 14 = 6110. Setting names match
// without regard to letter case, as clienttcpport shows. A port is not held to 65535 here, so
// 70000 is accepted, while text that is not a whole number is refused. PeriodAllSmena refuses -1
// as text, although the next test shows that a stored -1 is left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingRulesTest,
    ::testing::Values(
        SettingCase{"PortInHexadecimal", "ServerTCPPort", "$17DE", "", [](auto& s) { return s.ServerTCPPort == 6110; }},
        SettingCase{"PortAboveTheRange", "clienttcpport", "70000", "",
                    [](auto& s) { return s.ClientTCPPort == 70000; }},
        SettingCase{"PortWithALetter", "ServerTCPPort", "12a", "'12a' is not a valid integer value"},
        SettingCase{"EmptyPort", "ClientTCPPort", "", "'' is not a valid integer value"},
        SettingCase{"TcpByName", "UseDCOM", "TCP", "", [](auto& s) { return !s.UseDCOM; }},
        SettingCase{"ServerPage", "ClientTab", "server", "", [](auto& s) { return !s.ClientTab; }},
        SettingCase{"YesNoOtherText", "RegRequest", "maybe", "Параметр RegRequest: ожидается 1 или 0"},
        SettingCase{"PeriodOne", "PeriodAllSmena", "1", "", [](auto& s) { return s.PeriodAllSmena == 1; }},
        SettingCase{"PeriodNeitherIsNoChoice", "PeriodAllSmena", "-1", "PeriodAllSmena: ожидается 0"},
        SettingCase{"EmptyComputerName", "ComputerName", "", "", [](auto& s) { return s.ComputerName.empty(); }},
        SettingCase{"NulInComputerName", "ComputerName", std::string("host\0evil", 9),
                    "Параметр ComputerName: Поле \"ComputerName\" содержит знак NUL"},
        SettingCase{"UnknownSetting", "Port", "1", "Неизвестный параметр \"Port\""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SettingValues, StoredValuesTheWindowKeepsAreNoProblems) {
  GeneralSettings settings;
  settings.PeriodAllSmena = -1;  // neither option chosen
  settings.ServerTCPPort = -5;
  EXPECT_TRUE(SettingsProblems(settings).empty());
  settings.PeriodAllSmena = 2;
  settings.ComputerName = std::string("a\0", 2);
  const auto problems = SettingsProblems(settings);
  ASSERT_EQ(problems.size(), 2u);
  // The order of the problems does not follow the order of the changes: the computer name comes
  // first although it was set after the period.
  EXPECT_EQ(problems[0].name, "ComputerName");
  EXPECT_EQ(problems[1].name, "PeriodAllSmena");
}

}  // namespace
