// varnelctl's commands: what each command line leaves in the store (read back through the store,
// not through varnelctl), and every refusal with its message and the store unchanged.
#include <gmock/gmock.h>

#include <functional>

#include "CliFixture.h"
#include "document/ConfigDocument.h"
#include "model/PasswordCipher.h"
#include "model/ServiceControl.h"

namespace {

using ::testing::HasSubstr;

// Each test starts from a real store saved by the model code, runs one or more varnelctl command
// lines through Admin or Run, and then looks at the exit code, the two output streams and the
// store itself. LoadSettings, LoadUsers and Dump read the store without going through the
// commands, so a command that reports success but stores something else is caught. The
// parameterised fixtures below derive from this class to share its accounts, and RemoveSignal and
// SignalWritten tell whether the last command asked the server to reload.
class CommandsTest : public CliFixture {
 protected:
  void SetUp() override {
    temp_.MakeWindowsDir(ServerDir);
    // A store with a second account and a password for the Administrator.
    TUserListClass users;
    // AddUser takes name, role, password, addresses, full name, reports and the enabled flag, in
    // that order. Empty reports text stands for access to all reports, and empty addresses text
    // for no address rule.
    users.AddUser("Administrator", 0, "adm", "", "Administrator", "", true);
    users.AddUser("ivan", 2, "p1", "10.0.0.1", "Ivan", "1.2;", true);
    users.SaveToRegistry(*Store());
    adminPassword_ = "adm";
  }

  // The match is exact, unlike the command line's, which finds "ivan" when given "IVAN"; a test
  // can therefore check the letter case that was stored. The reference points into the list, so
  // the list must outlive it.
  const TUserItem& User(const TUserListClass& users, std::string_view name) {
    for (const auto& user : users.Items) {
      if (user->UserName == name) return *user;
    }
    // A fatal assertion can't be used in a function that returns a value, so the failure is
    // recorded and the first account stands in. The list needs at least one account for that.
    ADD_FAILURE() << "no account " << name;
    return *users.Items.front();
  }
};

// ---- command lines -> stored values ----

struct SettingsCase {
  // Becomes part of the test's name, so it must be unique within the suite and made of letters,
  // digits or underscores only.
  const char* name;
  // The words after "set", which the test puts in front itself.
  std::vector<std::string> args;
  std::function<void(GeneralSettings&)> expect;  // applied to the defaults
};

// WithParamInterface is added beside the fixture because CommandsTest already derives from the
// test base class; TestWithParam would bring in that base a second time.
class SetCommandTest : public CommandsTest, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SetCommandTest, StoresTheSettingsAndSignalsTheServer) {
  std::vector<std::string> args{"set"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const CliResult result = Admin(args);
  ASSERT_EQ(result.code, ExitDone) << result.err;
  // What changed, one line a setting, then what was done.
  EXPECT_TRUE(result.out.starts_with("Параметры:\n  ")) << result.out;
  EXPECT_TRUE(result.out.ends_with("\nНастройки сохранены\n")) << result.out;
  GeneralSettings expected;
  GetParam().expect(expected);
  EXPECT_EQ(LoadSettings(), expected);
  // All eight values are written as the window's Save writes them, with their types.
  auto store = Store();
  const auto key = store->OpenKeyReadOnly(SettingsKey);
  ASSERT_TRUE(key);
  EXPECT_EQ(store->GetValueNames(*key).size(), 8u);
  EXPECT_EQ(store->ReadValue(*key, "ServerTCPPort")->type, RegType::DWord);
  EXPECT_EQ(store->ReadValue(*key, "ComputerName")->type, RegType::String);
  EXPECT_EQ(temp_.Root().ReadFile(ReloadSignalFile), std::string(ReloadSignalText));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetCommandTest,
    ::testing::Values(
        SettingsCase{"PortWithLeadingBlanks", {"ServerTCPPort=  7000"}, [](auto& s) { s.ServerTCPPort = 7000; }},
        SettingsCase{"HexPortAndNoRangeCheck",
                     {"ClientTCPPort=$17DF", "serverTCPport=70000"},
                     [](auto& s) {
                       // The dollar sign marks hexadecimal: 0x17DF is 4096 + 1792 + 208 + 15 =
                       // 6111.
                       s.ClientTCPPort = 6111;
                       // 70000 is above 65535, the highest TCP port, and is stored as given. The
                       // argument spells the name "serverTCPport", so setting names are matched
                       // without regard to letter case.
                       s.ServerTCPPort = 70000;
                     }},
        SettingsCase{"EmptyComputerName", {"ComputerName="}, [](auto& s) { s.ComputerName = ""; }},
        SettingsCase{
            "CyrillicComputerName", {"ComputerName=сервер-1"}, [](auto& s) { s.ComputerName = Ansi("сервер-1"); }},
        SettingsCase{"ChoicesAndFlags",
                     {"UseDCOM=tcp", "PeriodAllSmena=1", "RegRequest=0", "SvodnRep=no", "ClientTab=0"},
                     [](auto& s) {
                       // Choices take words as well as digits: "tcp" turns UseDCOM off, and "no"
                       // does for SvodnRep what "0" does for RegRequest.
                       s.UseDCOM = false;
                       s.PeriodAllSmena = 1;
                       s.RegRequest = false;
                       s.SvodnRep = false;
                       s.ClientTab = false;
                     }}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CommandsTest, SetOfWhatIsStoredWritesNothing) {
  ASSERT_EQ(Admin({"set", "ServerTCPPort=7000"}).code, ExitDone);
  // The first set has written the signal, so it must be removed here or the last check would see
  // that one instead of the repeated command's.
  RemoveSignal();
  const std::string before = Dump();
  const CliResult again = Admin({"set", "ServerTCPPort=7000"});
  EXPECT_EQ(again.code, ExitDone);
  EXPECT_EQ(again.out, "Изменений нет\n");
  EXPECT_EQ(Dump(), before);
  EXPECT_FALSE(SignalWritten());
}

// One store is carried through add, modify, disable, passwd, enable and remove, so each step
// depends on the one before. The blocks in braces reload the accounts at the points where they are
// checked.
TEST_F(CommandsTest, UserCommandsStoreWhatTheEditorStores) {
  // The role is given by its title and ends up as number 1, while the modify below gives it as a
  // digit. The reports are passed out of order on purpose.
  ASSERT_EQ(Admin({"user", "add", "Пётр", "--role", "Старший оператор", "--full-name", "Пётр Петров", "--deny",
                   "192.168.1.*=сеть", "--deny", "::1", "--reports", "2.20,1.3", "--enabled", "--password-stdin"},
                  "секрет\n")
                .code,
            ExitDone);
  {
    const auto users = LoadUsers();
    ASSERT_EQ(users->Count(), 3);
    // A new account goes to the end, after the two of SetUp, hence index 2.
    const TUserItem& petr = users->GetUser(2);
    EXPECT_EQ(petr.UserName, Ansi("Пётр"));
    EXPECT_EQ(petr.FullName, Ansi("Пётр Петров"));
    EXPECT_EQ(petr.UserType, 1);
    // Entries are joined by semicolons, a description follows its address after "=", and a final
    // DENY turns the list into a list of refused addresses. Without that last word the same text
    // would be an allow list.
    EXPECT_EQ(petr.AddrList, Ansi("192.168.1.*=сеть;::1;DENY"));
    EXPECT_EQ(petr.Reports, "1.3;2.20;");  // catalogue order, as the editor writes it
    EXPECT_TRUE(petr.Enabled);
    EXPECT_EQ(petr.Password, Ansi("секрет"));
    // The stored text is the cipher's, under the account's name.
    const auto store = Store();
    // The cipher takes the account name along with the password, so the expected text has to be
    // built with the same name under which the value is stored.
    EXPECT_EQ(store->ReadString(*store->OpenKeyReadOnly(UsersKey), Ansi("Пётр")),
              EncodePassword(Ansi("Пётр"), Ansi("секрет")));
  }
  // "IVAN" finds "ivan". The options that are not given must leave their fields alone, which the
  // full name check below confirms.
  ASSERT_EQ(
      Admin({"user", "modify", "IVAN", "--name", "ivan2", "--role", "3", "--no-addresses", "--reports", "none"}).code,
      ExitDone);
  ASSERT_EQ(Admin({"user", "disable", "ivan2"}).code, ExitDone);
  ASSERT_EQ(Admin({"user", "passwd", "ivan2", "--password-stdin"}, "new pass \n").code, ExitDone);
  {
    const auto users = LoadUsers();
    const TUserItem& ivan = User(*users, "ivan2");
    EXPECT_EQ(ivan.UserType, 3);
    EXPECT_EQ(ivan.AddrList, "");
    // "none" needs a word of its own in the store, because empty text already means all reports.
    EXPECT_EQ(ivan.Reports, "NoAccess");
    EXPECT_FALSE(ivan.Enabled);
    // Only the line end is cut from "new pass \n"; the blank before it stays.
    EXPECT_EQ(ivan.Password, "new pass ");  // blanks are part of a password
    EXPECT_EQ(ivan.FullName, "Ivan");
    EXPECT_EQ(users->GetUser(1).UserName, "ivan2");  // renamed in its place
  }
  ASSERT_EQ(Admin({"user", "enable", "ivan2"}).code, ExitDone);
  ASSERT_EQ(Admin({"user", "remove", "Ivan2"}).code, ExitDone);
  const auto users = LoadUsers();
  ASSERT_EQ(users->Count(), 2);
  EXPECT_EQ(users->GetUser(0).UserName, "Administrator");
  // The removal closes the gap, so this account moves from index 2 to index 1 and the order of the
  // rest is kept.
  EXPECT_EQ(users->GetUser(1).UserName, Ansi("Пётр"));
}

TEST_F(CommandsTest, PasswordTypedTwiceOnTheTerminal) {
  // The last argument holds what is typed at the terminal. The Administrator password comes from
  // standard input here, so both typed answers go to the new password and its confirmation.
  const CliResult result = Run({"--admin-password-stdin", "user", "passwd", "ivan"}, "adm\n", {"tty pw", "tty pw"});
  ASSERT_EQ(result.code, ExitDone) << result.err;
  const auto users = LoadUsers();
  EXPECT_EQ(User(*users, "ivan").Password, "tty pw");
}

TEST_F(CommandsTest, AdministratorPasswordFromTheTerminal) {
  EXPECT_EQ(Run({"show"}, "", {"adm"}).code, ExitDone);
  EXPECT_THAT(Run({"show"}, "", {"ADM"}).err,
              HasSubstr("Неверный пароль пользователя Administrator (введенный на терминале)"));
}

TEST_F(CommandsTest, AdministratorCanBeDisabledAndGetANewPassword) {
  // Disabling the account doesn't lock varnelctl out: the next command still gets in with the same
  // Administrator password.
  ASSERT_EQ(Admin({"user", "disable", "administrator"}).code, ExitDone);
  ASSERT_EQ(Admin({"user", "passwd", "Administrator", "--password-stdin"}, "next\n").code, ExitDone);
  const auto users = LoadUsers();
  const TUserItem& admin = User(*users, "Administrator");
  EXPECT_FALSE(admin.Enabled);
  EXPECT_EQ(admin.Password, "next");
}

// ---- refusals ----

struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  std::string input;  // after the Administrator password
  // In these cases 2 answers a command line that is wrongly formed, such as an unknown setting or
  // --allow with --deny, and 1 a well-formed request that is refused.
  int code;
  // Looked for as a part of the error output, so a case may give just the beginning of a long
  // message.
  std::string message;
  // What is typed at the terminal. Left empty, there is no terminal to ask, which is what
  // NoTerminalForTheNewPassword relies on.
  std::vector<std::string> secrets = {};
};

class RefusalTest : public CommandsTest, public ::testing::WithParamInterface<RefusalCase> {};

// Run is used instead of Admin so that the case controls all of standard input. The Administrator
// password is its first line and the case's own input follows; with an empty input the stream ends
// there, as NoPasswordOnStandardInput needs.
TEST_P(RefusalTest, ShowsTheMessageAndChangesNothing) {
  const std::string before = Dump();
  std::vector<std::string> args{"--admin-password-stdin"};
  args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
  const CliResult result = Run(args, "adm\n" + GetParam().input, GetParam().secrets);
  EXPECT_EQ(result.code, GetParam().code);
  EXPECT_THAT(result.err, HasSubstr(GetParam().message));
  // Nothing may reach standard output on a refusal, so a script reading it never takes an error
  // for a result.
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Dump(), before);
  EXPECT_FALSE(SignalWritten());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"PortWithALetter", {"set", "ServerTCPPort=12a"}, "", 1, "'12a' is not a valid integer value.\n"},
        RefusalCase{
            "EmptyPort", {"set", "RegRequest=0", "ClientTCPPort="}, "", 1, "'' is not a valid integer value.\n"},
        RefusalCase{
            "PortWithATrailingBlank", {"set", "ServerTCPPort=6110 "}, "", 1, "'6110 ' is not a valid integer value."},
        RefusalCase{"PeriodOutOfChoice", {"set", "PeriodAllSmena=2"}, "", 1, "PeriodAllSmena: ожидается 0"},
        RefusalCase{"UnknownSetting", {"set", "Port=1"}, "", 2, "Ожидается ИМЯ=ЗНАЧЕНИЕ"},
        RefusalCase{"ComputerNameOutsideCodePage",
                    {"set", "ComputerName=日本"},
                    "",
                    1,
                    "Адрес сервера Varnel содержит знаки, которых нет в кодовой странице 1251"},
        RefusalCase{"EmptyName", {"user", "add", "", "--role", "1"}, "", 1, "Не указано имя пользователя"},
        RefusalCase{"NameOfAnotherAccount",
                    {"user", "add", "IVAN", "--role", "1"},
                    "",
                    1,
                    "Пользователь \"IVAN\" уже есть в списке."},
        RefusalCase{"RenameOntoAnotherAccount",
                    {"user", "modify", "ivan", "--name", "ADMINISTRATOR"},
                    "",
                    1,
                    "Пользователь \"ADMINISTRATOR\" уже есть в списке."},
        RefusalCase{"UnknownRole",
                    {"user", "add", "petr", "--role", "4"},
                    "",
                    1,
                    "Неизвестные права \"4\". Права: 0 Администратор"},
        RefusalCase{"InvalidPattern",
                    {"user", "add", "petr", "--role", "1", "--allow", "10.0.0.G"},
                    "",
                    1,
                    "Указан недопустимый символ для IP-адреса: \"g\""},
        RefusalCase{
            "EmptyPattern", {"user", "add", "petr", "--role", "1", "--allow", "=pc"}, "", 1, "Не указан IP-адрес"},
        RefusalCase{"RepeatedPattern",
                    {"user", "modify", "ivan", "--deny", "FE80::1=a", "--deny", "fe80::1"},
                    "",
                    1,
                    "IP-адрес \"fe80::1\" уже есть в списке"},
        RefusalCase{"DescriptionWithSeparator",
                    {"user", "add", "petr", "--role", "1", "--allow", "::1=a;b"},
                    "",
                    1,
                    "В поле \"Описание\" не должно быть символов"},
        RefusalCase{"AllowAndDenyTogether",
                    {"user", "add", "petr", "--role", "1", "--allow", "::1", "--deny", "::2"},
                    "",
                    2,
                    "нельзя указывать вместе --allow и --deny"},
        RefusalCase{"UnknownReport",
                    {"user", "modify", "ivan", "--reports", "1.2,1.14"},
                    "",
                    1,
                    "Отчета \"1.14\" нет в перечне отчетов."},
        RefusalCase{"NameOutsideCodePage",
                    {"user", "add", "日本", "--role", "1"},
                    "",
                    1,
                    "Поле \"Пользователь\" содержит символы, которых нет в кодовой странице Windows-1251"},
        RefusalCase{"FullNameOutsideCodePage",
                    {"user", "modify", "ivan", "--full-name", "日本"},
                    "",
                    1,
                    "Поле \"ФИО пользователя\" содержит символы"},
        RefusalCase{"AdministratorRenamed",
                    {"user", "modify", "Administrator", "--name", "Boss"},
                    "",
                    1,
                    "Имя и права пользователя Administrator изменить нельзя"},
        RefusalCase{"AdministratorRoleChanged",
                    {"user", "modify", "administrator", "--role", "2"},
                    "",
                    1,
                    "Имя и права пользователя Administrator изменить нельзя"},
        RefusalCase{"AdministratorRemoved",
                    {"user", "remove", "ADMINISTRATOR"},
                    "",
                    1,
                    "Пользователя Administrator удалить нельзя"},
        RefusalCase{"UnknownAccount", {"user", "enable", "nobody"}, "", 1, "Пользователь \"nobody\" не найден"},
        RefusalCase{"ConfirmationDiffers",
                    {"user", "passwd", "ivan"},
                    "",
                    1,
                    "Не верно подтверждение пароля.\n",
                    {"one", "two"}},
        RefusalCase{
            "NoTerminalForTheNewPassword", {"user", "add", "petr", "--role", "1"}, "", 1, "Укажите --password-stdin"},
        RefusalCase{"NoPasswordOnStandardInput",
                    {"user", "passwd", "ivan", "--password-stdin"},
                    "",
                    1,
                    "Пароль не получен со стандартного ввода"},
        RefusalCase{"NoCommand", {}, "", 2, "не указана команда"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(CommandsTest, WrongAdministratorPasswordIsAnsweredAfterThePause) {
  const CliResult result = Run({"--admin-password-stdin", "show"}, "wrong\n");
  EXPECT_EQ(result.code, ExitRefused);
  EXPECT_EQ(result.err,
            "varnelctl: Неверный пароль пользователя Administrator (из первой строки стандартного ввода): он не "
            "совпадает с паролем, сохраненным на этом компьютере; ничего не изменено\n");
  EXPECT_EQ(pauses_.pauses, std::vector<std::chrono::milliseconds>{WrongPasswordPause});
  EXPECT_EQ(Admin({"show"}).code, ExitDone);
  EXPECT_EQ(pauses_.pauses.size(), 1u);
}

// ---- the service ----

TEST_F(CommandsTest, ServiceCommandsNeedTheServerExecutable) {
  const CliResult result = Admin({"service", "uninstall"});
  EXPECT_EQ(result.code, ExitRefused);
  // The file is named where this system keeps it (on Windows, as the window names it).
  EXPECT_THAT(result.err, ::testing::StartsWith("varnelctl: Не удалось найти файл:\n"));
  EXPECT_THAT(result.err, ::testing::EndsWith("TarvexWebService.exe.\n"));
  // The refusal has to come before any process is started.
  EXPECT_TRUE(processes_.detached.empty());
}

TEST_F(CommandsTest, UserListGivesOneLinePerAccountOrAJsonArray) {
  ASSERT_EQ(
      Admin({"user", "add", "oper", "--role", "2", "--full-name", "Оператор АЗС", "--password-stdin"}, "secret\n").code,
      ExitDone);
  const CliResult text = Admin({"user", "list"});
  EXPECT_EQ(text.code, ExitDone);
  // The columns are name, role, enabled, password set and full name, divided by tabs. The new
  // account shows 0 for enabled because it was added without --enabled, and 1 for its password.
  EXPECT_EQ(text.out, "Administrator\t0\t1\t1\tAdministrator\nivan\t2\t1\t1\tIvan\noper\t2\t0\t1\tОператор АЗС\n");
  const CliResult json = Admin({"user", "list", "--json"});
  EXPECT_EQ(json.code, ExitDone);
  const Json list = Json::parse(json.out);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["name"], "oper");
  EXPECT_EQ(list[2]["full_name"], "Оператор АЗС");
  EXPECT_EQ(list[2]["password_set"], true);
  // An account has the same JSON form in the list as in "user show", so a script can read both
  // with one piece of code.
  EXPECT_EQ(list[2], Json::parse(Admin({"user", "show", "oper", "--json"}).out));
}

TEST_F(CommandsTest, QuietSaysNothingOfWhatWasDone) {
  const CliResult changed = Admin({"--quiet", "set", "ServerTCPPort=6111"});
  EXPECT_EQ(changed.code, ExitDone);
  EXPECT_EQ(changed.out, "");
  // The value is read back because silence alone would not tell a quiet success from a command
  // that did nothing.
  EXPECT_EQ(LoadSettings().ServerTCPPort, 6111);
  // What was asked for is still printed.
  EXPECT_THAT(Admin({"--quiet", "user", "list"}).out, HasSubstr("Administrator"));
}

// A writing command says what it changed, field by field as diff lists it, before what it did:
// a list of addresses given with --allow replaces the whole list, and says so.
TEST_F(CommandsTest, WritingCommandsSayWhatTheyChangedFieldByField) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> lines;  // the lines printed, each a part of its line, in order
  };
  for (const Case& c : {
           Case{{"user", "modify", "ivan", "--allow", "10.0.0.9"},
                "",
                {"Учетные записи:", "  Учетная запись «ivan» изменена",
                 "    IP-адреса: только разрешенные: 10.0.0.1 → только разрешенные: 10.0.0.9",
                 "Учетная запись сохранена"}},
           Case{{"user", "modify", "ivan", "--full-name", "Иван И."},
                "",
                {"Учетные записи:", "  Учетная запись «ivan» изменена", "    ФИО пользователя: «Ivan» → «Иван И.»",
                 "Учетная запись сохранена"}},
           Case{{"user", "passwd", "ivan", "--password-stdin"},
                "new-pw\n",
                {"Учетные записи:", "  Учетная запись «ivan» изменена", "    Пароль пользователя: изменен"}},
           Case{{"user", "add", "petr", "--role", "2", "--password-stdin"},
                "pw\n",
                {"Учетные записи:", "  Учетная запись «petr» добавлена", "    Пароль пользователя: задан",
                 "    Права пользователя: Оператор", "Учетная запись сохранена"}},
           Case{{"user", "remove", "ivan"}, "", {"Учетные записи:", "  Учетная запись «ivan» удалена"}},
           Case{{"set", "ServerTCPPort=6200"},
                "",
                {"Параметры:", "  Прослушивать порт TCP/IP (ServerTCPPort): 6110 → 6200", "Настройки сохранены"}},
       }) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    SetUp();
    const CliResult result = Admin(c.args, c.input);
    ASSERT_EQ(result.code, ExitDone) << result.err;
    std::istringstream printed(result.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(printed, line);) lines.push_back(line);
    std::size_t at = 0;
    for (const std::string& expected : c.lines) {
      while (at < lines.size() && lines[at].find(expected) == std::string::npos) ++at;
      EXPECT_LT(at, lines.size()) << "no line with \"" << expected << "\" in order in:\n" << result.out;
    }
    // Said again, nothing is changed and nothing listed.
    if (c.args[1] == "add" || c.args[1] == "remove" || c.args[1] == "passwd") continue;
    EXPECT_EQ(Admin(c.args, c.input).out, "Изменений нет\n");
  }
}

}  // namespace
