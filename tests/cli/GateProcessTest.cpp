// The built varnelctl as a real process, in a session of its own without a terminal, against a
// temporary machine root: the gate in front of every command, the exit codes, and a store held
// by another program.
#include <gmock/gmock.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <fstream>

#include "cli/Varnelctl.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "model/UserList.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ChildProcess.h"
#include "support/TempRoot.h"
#include "support/WithoutRights.h"
#include "support/posix/FailingSystemctl.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

// Result of one run, with the two output streams kept apart so that a test can require a refusal
// to leave standard output empty. The code starts at -1, which is none of the exit codes 0, 1 and
// 2 that the tests expect.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Reads the bytes unconverted, so that readings taken before and after a run compare the store
// byte for byte. A file that cannot be opened reads as an empty string, so a test must have
// written the store before its first reading.
std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the program with VARNEL_ROOT set, the input on its standard input, in a new session so
// that it has no controlling terminal.
Outcome RunProgram(const fs::path& root, std::vector<std::string> args, const std::string& input,
                   std::vector<std::string> launcher = {}, fs::path program = VARNELCTL) {
  // A launcher goes in front and receives the program as its arguments: {"unshare", "-m", ...}
  // starts unshare, which starts varnelctl in turn. Without a launcher argv[0] is the program
  // itself.
  std::vector<std::string> argv = launcher;
  argv.push_back(program.string());
  argv.insert(argv.end(), args.begin(), args.end());
  // The child is to get just these three variables, so that settings of the machine running the
  // tests do not reach it. The leak check of AddressSanitizer is off because its report would
  // change the exit code and standard error. PATH needs a default, since a std::string cannot be
  // built from a null pointer.
  const std::vector<std::string> env{
      "VARNEL_ROOT=" + root.string(), "ASAN_OPTIONS=detect_leaks=0",
      "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  const ProcessResult result =
      RunProcess(argv[0], {argv.begin() + 1, argv.end()},
                 {.environment = env, .onlyGivenEnvironment = true, .newSession = true}, input);
  return {result.exitCode, result.out, result.err};
}

class GateProcessTest : public ::testing::Test {
 protected:
  // Writes the store through the model and not through varnelctl, so that the gate under test
  // plays no part in setting it up. The opened store is a temporary, let go at the end of the
  // statement, before a child process opens the same file.
  void StoreAdministrator(const std::string& password) {
    TUserListClass users;
    users.AddUser("ADMINISTRATOR", 0, password, "", "Administrator", "", true);
    users.SaveToRegistry(*OpenMachineStore(root_.Root()));
  }
  Outcome Run(std::vector<std::string> args, const std::string& input = "") {
    return RunProgram(root_.Dir(), std::move(args), input);
  }
  // A password file for its owner alone, as an administrator keeps one.
  fs::path PasswordFile(const std::string& text) {
    // The name is fixed, so a second call within one test overwrites the first file.
    const fs::path file = root_.Dir() / "password";
    std::ofstream(file, std::ios::binary) << text;
    // Replaces the mode that the umask left, for example 0644, with 0600. The program refuses a
    // password file that others may read.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    return file;
  }

  // The child gets this directory as VARNEL_ROOT and the test opens the same root in its own
  // process, so both see one store. A new fixture is built for each test, and no store is carried
  // over from one to the next.
  TempRoot root_;
};

struct GateCase {
  const char* name;
  std::string stored;  // the Administrator's stored password
  // The word "FILE" stands for the path of a password file, which the test writes before the run.
  std::vector<std::string> args;
  std::string input;
  int code;
  std::string err;  // a part of standard error; empty for none at all
};

class GateCases : public GateProcessTest, public ::testing::WithParamInterface<GateCase> {};

// A row passes in one of two shapes: the account on standard output and nothing on standard error,
// or the expected message on standard error and nothing on standard output. Either way the store
// file keeps its bytes, since show only reads and a refusal must not write.
TEST_P(GateCases, DecidesAsTheWindowDoes) {
  StoreAdministrator(GetParam().stored);
  std::vector<std::string> args = GetParam().args;
  for (auto& arg : args) {
    // The first line is the password, its trailing blank included. It therefore opens a store that
    // holds "Secret1 " and is refused by one that holds "Secret1"; the second line is there to be
    // ignored.
    if (arg == "FILE") arg = PasswordFile("Secret1 \nsecond line\n").string();
  }
  const std::string before = ReadBytes(root_.Root().StoreFile());
  const Outcome outcome = Run(args, GetParam().input);
  EXPECT_EQ(outcome.code, GetParam().code) << outcome.err;
  if (GetParam().err.empty()) {
    EXPECT_EQ(outcome.err, "");
    EXPECT_THAT(outcome.out, HasSubstr("Administrator"));
  } else {
    EXPECT_THAT(outcome.err, HasSubstr(GetParam().err));
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_EQ(ReadBytes(root_.Root().StoreFile()), before);
}

// MissingWithoutATerminal sends the right password and is still refused: without
// --admin-password-stdin the input does not count as a password, and the new session leaves no
// terminal to ask at. SentinelPassword is refused although the typed and the stored text are
// equal. The rows with code 2 are wrong command lines, the ones with code 1 refusals at the gate.
// The names become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, GateCases,
    ::testing::Values(
        GateCase{"RightPasswordOnStandardInput", "Secret1", {"--admin-password-stdin", "show"}, "Secret1\n", 0, ""},
        GateCase{"RightPasswordInAFileWithItsBlank", "Secret1 ", {"show", "--admin-password-file", "FILE"}, "", 0, ""},
        GateCase{
            "RightPasswordWithCrLf", "Secret1", {"--admin-password-stdin", "show", "--json"}, "Secret1\r\n", 0, ""},
        GateCase{"WrongLetterCase",
                 "Secret1",
                 {"--admin-password-stdin", "show"},
                 "secret1\n",
                 1,
                 "varnelctl: Неверный пароль пользователя Administrator (из первой строки стандартного ввода): "
                 "он не совпадает с паролем, сохраненным на этом компьютере; ничего не изменено\n"},
        GateCase{"TrailingBlankDiffers",
                 "Secret1",
                 {"--admin-password-file", "FILE", "show"},
                 "",
                 1,
                 "Неверный пароль пользователя Administrator (из файла \""},
        GateCase{"MissingOnStandardInput",
                 "Secret1",
                 {"--admin-password-stdin", "show"},
                 "",
                 1,
                 "Пароль пользователя Administrator не получен со стандартного ввода"},
        GateCase{"MissingWithoutATerminal", "Secret1", {"show"}, "Secret1\n", 1, "нет терминала"},
        GateCase{"PasswordFileMissing",
                 "Secret1",
                 {"--admin-password-file", "/nonexistent/password", "show"},
                 "",
                 1,
                 "Не удалось прочитать пароль пользователя Administrator из файла \"/nonexistent/password\": "
                 "файла нет"},
        GateCase{"SentinelPassword",
                 "*qlxrt*",
                 {"--admin-password-stdin", "show"},
                 "*qlxrt*\n",
                 1,
                 "varnelctl: Ошибка с анализом паролей!\n"},
        GateCase{"BothSourcesGiven",
                 "Secret1",
                 {"--admin-password-stdin", "--admin-password-file", "FILE", "show"},
                 "",
                 2,
                 "нельзя указывать вместе"},
        GateCase{"NoSuchCommand",
                 "Secret1",
                 {"--admin-password-stdin", "frobnicate"},
                 "Secret1\n",
                 2,
                 "неизвестная команда \"frobnicate\""}),
    [](const auto& param) { return std::string(param.param.name); });

// A password file is taken only as ssh takes a private key; a directory is no empty password.
TEST_F(GateProcessTest, PasswordFileThatIsNotPrivateIsRefusedWithTheReason) {
  StoreAdministrator("");  // the empty password a directory would have read as
  // An empty first line is the stored password, so the link and the two shared files below lead to
  // the right answer too, and just their kind or mode can be the cause of a refusal.
  const fs::path file = PasswordFile("\n");
  const fs::path directory = root_.Dir() / "folder";
  fs::create_directory(directory);
  const fs::path link = root_.Dir() / "link";
  fs::create_symlink(file, link);
  const fs::path open = root_.Dir() / "open";
  std::ofstream(open) << "\n";
  // Mode 0604: private but for reading by others.
  fs::permissions(open, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
  const fs::path group = root_.Dir() / "group";
  std::ofstream(group) << "\n";
  // Mode 0440: reading by the group is enough for a refusal, without any right to write.
  fs::permissions(group, fs::perms::owner_read | fs::perms::group_read);

  const std::string before = ReadBytes(root_.Root().StoreFile());
  // The reason has to follow the path directly, so that a refusal for another cause does not pass
  // for the expected one. The link points to the very file that is accepted by its own path at the
  // end, so it is the link that is refused and not its target.
  for (const auto& [path, reason] :
       std::vector<std::pair<fs::path, std::string>>{{directory, "это каталог, а не файл"},
                                                     {link, "это символическая ссылка"},
                                                     {open, "файл доступен не только владельцу"},
                                                     {group, "файл доступен не только владельцу"},
                                                     {root_.Dir() / "missing", "файла нет"}}) {
    SCOPED_TRACE(path.string());
    const Outcome outcome = Run({"--admin-password-file", path.string(), "show"});
    EXPECT_EQ(outcome.code, ExitRefused);
    EXPECT_THAT(outcome.err, HasSubstr("из файла \"" + path.string() + "\": " + reason));
    EXPECT_EQ(outcome.out, "");
  }
  EXPECT_EQ(ReadBytes(root_.Root().StoreFile()), before);
  // The counterpart of the refusals: the same store and the same content, in a file private to its
  // owner, open the gate.
  EXPECT_EQ(Run({"--admin-password-file", file.string(), "show"}).code, ExitDone);
}

// A password that would lock the machine is refused for the Administrator and the machine still
// opens with the old one.
TEST_F(GateProcessTest, LockoutPasswordsAreRefusedAndTheOldOneStillOpens) {
  StoreAdministrator("Secret1");
  const std::string before = ReadBytes(root_.Root().StoreFile());
  // The first is the text that the gate refuses even when it is stored and typed correctly, as the
  // SentinelPassword row shows. The other two each hold a control character.
  for (const std::string& password : {std::string("*qlxrt*"), std::string("a\tb"), std::string("a\x01")}) {
    SCOPED_TRACE(password);
    // Both passwords arrive on one standard input, in a fixed order: the first line opens the gate
    // and the second is the new password. Swapping them would fail at the gate and never reach the
    // check under test.
    const Outcome outcome = Run({"--admin-password-stdin", "user", "passwd", "Administrator", "--password-stdin"},
                                "Secret1\n" + password + "\n");
    EXPECT_EQ(outcome.code, ExitRefused);
    // The command says "Administrator" while the message shows the name as StoreAdministrator gave
    // it, in capitals.
    EXPECT_THAT(outcome.err, HasSubstr("Пароль пользователя \"ADMINISTRATOR\" не принят: "));
  }
  EXPECT_EQ(ReadBytes(root_.Root().StoreFile()), before);
  EXPECT_EQ(Run({"--admin-password-stdin", "show"}, "Secret1\n").code, ExitDone);
}

// The password is right, so the refusal can come only from the spoiled value. One such value ends
// the whole command: the settings that are in order are not printed either, and the complete
// message is compared.
TEST_F(GateProcessTest, WrongTypeOfAStoredValueEndsWithItsName) {
  StoreAdministrator("Secret1");
  {
    // The block ends the use of the store before the program opens the same file.
    auto store = OpenMachineStore(root_.Root());
    // A text where a number belongs (short enough not to be taken for one that is too long).
    store->WriteString(*store->OpenKey(SettingsKey), "ServerTCPPort", "61");
  }
  const Outcome outcome = Run({"--admin-password-stdin", "show"}, "Secret1\n");
  EXPECT_EQ(outcome.code, ExitRefused);
  EXPECT_EQ(outcome.err, "varnelctl: Invalid data type for 'ServerTCPPort'\n");
  EXPECT_EQ(outcome.out, "");
}

// The program's help names the exit codes, once; a command's help leaves them to it.
TEST_F(GateProcessTest, HelpNamesTheExitCodes) {
  // Nothing is stored and no password is given in this test. The last check depends on that: a
  // store file found there could only have been made by one of these runs.
  for (const auto& [args, named] : std::vector<std::pair<std::vector<std::string>, bool>>{
           {{"--help"}, true}, {{"import", "--help"}, false}, {{"user", "add", "--help"}, false}}) {
    const Outcome outcome = Run(args);
    EXPECT_EQ(outcome.code, ExitDone);
    if (named) {
      EXPECT_THAT(outcome.out, HasSubstr("Коды завершения:\n  0  выполнено\n  1  отказ или ошибка"));
      EXPECT_THAT(outcome.out, HasSubstr("\n  2  неверная командная строка\n"));
    } else {
      EXPECT_THAT(outcome.out, Not(HasSubstr("Коды завершения")));
    }
  }
  // Help asks for no password and touches no store.
  EXPECT_FALSE(fs::exists(root_.Root().StoreFile()));
}

TEST_F(GateProcessTest, WithoutRightsOnlyTheRightsMessageAndNothingIsTouched) {
  StoreAdministrator("Secret1");
  const fs::path storeFile = root_.Root().StoreFile();
  const std::string before = ReadBytes(storeFile);
  // Supplies both the launcher and the path of the program to start under it, and stays alive
  // until the run is over.
  const WithoutRights withoutRights(VARNELCTL, root_.Root());
  // Rights come first: no password is asked for, so none is needed for the message.
  const Outcome outcome =
      RunProgram(root_.Dir(), {"set", "ServerTCPPort=1"}, "", withoutRights.Launcher(), withoutRights.Program());
  EXPECT_EQ(outcome.code, ExitRefused);
  // The whole text is compared, so a request for the password or a second message would fail the
  // test.
  EXPECT_EQ(outcome.err,
            "varnelctl: Для запуска программы необходимы права администратора (root):\nзапись в "
            "хранилище параметров \"" +
                storeFile.string() + "\".\nЗапустите команду от имени администратора: sudo varnelctl …\n");
  EXPECT_EQ(ReadBytes(storeFile), before);
}

// A machine root on a file system mounted read-only (in a mount namespace of the test's own):
// even root may not write there, and is told why.
TEST_F(GateProcessTest, AMachineRootOnAReadOnlyFileSystemIsNamedAsSuch) {
  // Being root is not enough: inside a container a new mount namespace may still be denied. A
  // trial run of unshare with a harmless command settles it.
  if (::geteuid() != 0 || RunProcess("unshare", {"-m", "true"}).exitCode != 0) {
    GTEST_SKIP() << "needs root to mount a file system of its own";
  }
  const fs::path readOnly = root_.Dir() / "read-only";
  fs::create_directories(readOnly);
  // After sh -c and its script the next word becomes $0, here the directory to mount on, and the
  // words after it become "$@", here the varnelctl command line that RunProgram appends. The &&
  // keeps the program from running on the writable directory when the mount fails. With exec
  // varnelctl replaces the shell, so its own exit code comes back.
  const std::vector<std::string> launcher{
      "unshare", "-m", "sh", "-c", "mount -t tmpfs -o ro tmpfs \"$0\" && exec \"$@\"", readOnly.string()};
  // The mounted file system is empty and no password is sent, yet the message is about the file
  // system: this check comes before the gate. It stops show as well, although that command changes
  // nothing.
  const Outcome outcome = RunProgram(readOnly, {"show"}, "", launcher);
  EXPECT_EQ(outcome.code, ExitRefused);
  EXPECT_EQ(outcome.err, "varnelctl: Хранилище параметров \"" + (readOnly / "HKLM.sqlite").string() +
                             "\" находится на файловой системе, доступной только для чтения:\nизменить параметры "
                             "нельзя\n");
}

TEST_F(GateProcessTest, AStoreHeldByAnotherProgramGivesItsMessageNotAHang) {
  StoreAdministrator("Secret1");
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(root_.Root().StoreFile().c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes SQLite's write lock at once instead of at the first write, and the
  // DELETE with the condition 0 removes no row. The transaction stays open during the run, so the
  // program meets a store that it cannot write to.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; DELETE FROM registry_value WHERE 0;", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // A steady clock, so that a change of the system time during the wait does not alter the
  // measured span.
  const auto start = std::chrono::steady_clock::now();
  const Outcome outcome = Run({"--admin-password-stdin", "set", "ServerTCPPort=1"}, "Secret1\n");
  const auto waited = std::chrono::steady_clock::now() - start;
  // The lock is given up before the checks, because the last of them opens the store again.
  // ROLLBACK leaves the file without any change from this connection.
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(outcome.code, ExitRefused);
  EXPECT_THAT(outcome.err, HasSubstr("занято другой программой"));
  EXPECT_LT(waited, std::chrono::seconds(30));
  // The port was never stored here, and 6110 is what loading gives in that case, so the refused
  // command has left no trace of its 1.
  EXPECT_EQ(LoadGeneralSettings(*OpenMachineStore(root_.Root()))->ServerTCPPort, 6110);
}

// The real NET on a machine without systemd: what it printed in code page 866 reaches the
// terminal as UTF-8, after the failure text.
TEST_F(GateProcessTest, AFailedServiceStopGivesTheSystemsReasonInUtf8) {
  StoreAdministrator("Secret1");
  fs::create_directories(root_.Root().HostPath("C:\\VIRE\\Tarvex"));
  root_.Root().WriteFile("C:\\VIRE\\Tarvex\\TarvexWebService.exe", "server");
  const fs::path systemctl = WriteFailingSystemctl(root_.Dir() / "bin");
  // Built here and not by RunProgram, which would pass on the test's own PATH. The directory of
  // the failing systemctl comes first, so it is found ahead of a real one in /usr/bin, and the
  // directory of NET follows.
  const std::vector<std::string> env{
      "VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0",
      "PATH=" + systemctl.string() + ":" + fs::path(NET_COMMAND).parent_path().string() + ":/usr/bin:/bin"};
  const ProcessResult result =
      RunProcess(VARNELCTL, {"--admin-password-stdin", "service", "stop"},
                 {.environment = env, .onlyGivenEnvironment = true, .newSession = true}, "Secret1\n");
  EXPECT_EQ(result.exitCode, ExitRefused);
  // The failure text, then NET's reason on lines of their own (then what the service manager
  // says of the service's state).
  EXPECT_THAT(result.err,
              ::testing::StartsWith("varnelctl: Команда \"NET STOP VarnelService\" не выполнена. Возможно недостаточно "
                                    "прав, служба не существует или уже запущена/остановлена!\n" +
                                    kNoSystemdReason +
                                    "\nНе удалось определить состояние службы \"VarnelService\".\n"
                                    "Не удалось остановить службу \"VarnelService\".\n"));
  // The failed stop must not leave this file beside the server's program.
  EXPECT_FALSE(root_.Root().FileExists("C:\\VIRE\\Tarvex\\NetStart.bat"));
}

// `service status` with systemctl's answer scripted: a known state exits 0, an unknown one
// (a machine without systemd) exits 1, as text for people and as JSON for programs.
TEST_F(GateProcessTest, ServiceStatusExitsNonZeroOnlyWhenTheStateIsUnknown) {
  StoreAdministrator("Secret1");
  const fs::path running = root_.Dir() / "running";
  fs::create_directories(running);
  // Prints the same two lines whatever arguments it is given. The doubled backslashes leave \n for
  // the shell's printf, which turns it into a line break.
  std::ofstream(running / "systemctl") << "#!/bin/sh\nprintf 'LoadState=loaded\\nActiveState=active\\n'\n";
  // The right to execute is what counts: a file in PATH without it is not run.
  fs::permissions(running / "systemctl", fs::perms::owner_all);
  const fs::path unknown = WriteFailingSystemctl(root_.Dir() / "unknown");
  // Puts the shared words in front, so that {"--json"} becomes an option after "service status".
  // The store, the password and the other variables are the same for both states, and PATH alone
  // decides which systemctl answers.
  const auto status = [&](const fs::path& systemctl, std::vector<std::string> args) {
    args.insert(args.begin(), {"--admin-password-stdin", "service", "status"});
    const std::vector<std::string> env{"VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0",
                                       "PATH=" + systemctl.string() + ":/usr/bin:/bin"};
    return RunProcess(VARNELCTL, args, {.environment = env, .onlyGivenEnvironment = true, .newSession = true},
                      "Secret1\n");
  };
  const ProcessResult known = status(running, {});
  EXPECT_EQ(known.exitCode, ExitDone) << known.err;
  EXPECT_THAT(known.out, HasSubstr("Служба VarnelService: запущена\n"));
  const ProcessResult knownJson = status(running, {"--json"});
  EXPECT_EQ(knownJson.exitCode, ExitDone);
  // The object is compared as text, with its keys in alphabetical order on one line. The server's
  // file was not created in this test, so server_file_present is false while the state is still
  // running: the two are found independently.
  EXPECT_EQ(knownJson.out,
            "{\"server_file\":\"" + (root_.Dir() / "drive_c/VIRE/Tarvex/TarvexWebService.exe").string() +
                "\",\"server_file_present\":false,\"service\":\"VarnelService\",\"state\":\"running\"}\n");
  const ProcessResult notKnown = status(unknown, {});
  EXPECT_EQ(notKnown.exitCode, ExitRefused);
  // The unknown state is still reported on standard output, so a script has to look at the exit
  // code to tell it from an answer.
  EXPECT_THAT(notKnown.out, HasSubstr("Служба VarnelService: состояние неизвестно"));
  EXPECT_THAT(status(unknown, {"--json"}).out, HasSubstr("\"state\":\"unknown\""));
}

}  // namespace
