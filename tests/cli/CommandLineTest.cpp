// What varnelctl's command-line parser says, on every system: a wrong command line gets a Russian
// message naming what is wrong and where the help is, with exit code 2 and nothing written;
// arguments that start with "/" are arguments; --version and the help speak for the program.
#include <gmock/gmock.h>

#include <sstream>

#include "CliFixture.h"
#include "cli/CommandLineText.h"

namespace {

using ::testing::HasSubstr;

// Command lines go through Run or Admin of the fixture, which return the exit code and both output
// streams as text, so the checks need no child process. GoogleTest builds a new fixture object for
// each test, hence its own machine root and, unless a test stores accounts, an empty Administrator
// password. The bad command lines come from a table and share one test body; the slash, version
// and help tests run their own lines and read back the output or the stored users.
class CommandLineTest : public CliFixture {};

struct BadLine {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  // The words after the program's name; the name itself is not passed.
  std::vector<std::string> args;
  std::string message;  // the whole of standard error; "…" stands for any text
};

// Each row runs as a separate test on its own root, so a row that did write something could not
// disturb the next.
class BadCommandLineTest : public CommandLineTest, public ::testing::WithParamInterface<BadLine> {};

TEST_P(BadCommandLineTest, SaysWhatIsWrongInRussianWithCode2) {
  const std::string before = Dump();
  // The line break serves as an empty first line, the password of a fresh root, for the row that
  // passes --admin-password-stdin.
  const CliResult result = Run(GetParam().args, "\n");
  EXPECT_EQ(result.code, ExitUsage);
  const std::string& message = GetParam().message;
  // Only the first mark is a wildcard; a second one would be compared literally as part of the
  // ending.
  const std::size_t any = message.find("…");
  if (any == std::string::npos) {
    EXPECT_EQ(result.err, message);
  } else {
    EXPECT_THAT(result.err, ::testing::StartsWith(message.substr(0, any)));
    // The mark's own size is skipped because it may take several bytes. With kCommands the error
    // must start with the text up to "user, " and end with ", service" and the help line.
    EXPECT_THAT(result.err, ::testing::EndsWith(message.substr(any + std::string_view("…").size())));
  }
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Dump(), before);
}

// The program's commands, the first of them named.
const std::string kCommands = "; команды: show, set, user, …, service\nСправка: varnelctl --help\n";
// This list has no mark, so its rows are compared whole: a new, renamed or reordered user command
// means changing it here too.
const std::string kUserCommands =
    "; команды: add, modify, remove, enable, disable, passwd, show, list\nСправка: varnelctl user --help\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, BadCommandLineTest,
    ::testing::Values(
        BadLine{"Nothing", {}, "varnelctl: не указана команда" + kCommands},
        BadLine{"OnlyAGlobalOption", {"--admin-password-stdin"}, "varnelctl: не указана команда" + kCommands},
        BadLine{"UnknownCommand", {"bogus"}, "varnelctl: неизвестная команда \"bogus\"" + kCommands},
        BadLine{"UnknownOptionInPlaceOfACommand",
                {"--bogus"},
                "varnelctl: неизвестный параметр --bogus\nСправка: varnelctl --help\n"},
        BadLine{"NoUserCommand", {"user"}, "varnelctl: не указана команда" + kUserCommands},
        BadLine{"UnknownUserCommand", {"user", "bogus"}, "varnelctl: неизвестная команда \"bogus\"" + kUserCommands},
        BadLine{"UnknownServiceCommand",
                {"service", "restart"},
                "varnelctl: неизвестная команда \"restart\"; команды: install, uninstall, start, stop, status\n"
                "Справка: varnelctl service --help\n"},
        BadLine{"MissingArgument",
                {"user", "add", "--role", "1"},
                "varnelctl: не указан аргумент ИМЯ\nСправка: varnelctl user add --help\n"},
        BadLine{"MissingAssignments",
                {"set"},
                "varnelctl: не указан аргумент ИМЯ=ЗНАЧЕНИЕ\nСправка: varnelctl set --help\n"},
        BadLine{"MissingRequiredOption",
                {"user", "add", "petr"},
                "varnelctl: не указан обязательный параметр --role\nСправка: varnelctl user add --help\n"},
        BadLine{"OptionWithoutItsValue",
                {"user", "add", "petr", "--role"},
                "varnelctl: не указано значение: параметр --role требует значения\n"
                "Справка: varnelctl user add --help\n"},
        BadLine{"UnknownOption",
                {"show", "--bogus"},
                "varnelctl: неизвестный параметр: --bogus\nСправка: varnelctl show --help\n"},
        BadLine{"ExtraArguments",
                {"show", "one", "two"},
                "varnelctl: лишний аргумент: one two\nСправка: varnelctl show --help\n"},
        BadLine{"ValueForAFlag",
                {"show", "--json=maybe"},
                "varnelctl: недопустимое значение \"maybe\": параметр --json\nСправка: varnelctl show --help\n"},
        // Before any password is asked for (there is no terminal here to ask it on).
        BadLine{"RollbackToAWordInPlaceOfARevision",
                {"rollback", "abc"},
                "varnelctl: Ожидается номер ревизии из истории (varnelctl history); получено \"abc\"\n"},
        BadLine{"DiffWithAWordInPlaceOfTheSecondRevision",
                {"diff", "3", "abc"},
                "varnelctl: Ожидается номер ревизии из истории (varnelctl history); получено \"abc\"\n"},
        BadLine{"ExclusiveOptions",
                {"user", "modify", "ivan", "--no-addresses", "--deny", "::1"},
                "varnelctl: нельзя указывать вместе --deny и --no-addresses\n"
                "Справка: varnelctl user modify --help\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// On Windows a word beginning with "/" was taken for an option of the Windows kind: "/slash"
// was no name and "/x.json" no file. Here they reach the command, which answers about them.
TEST_F(CommandLineTest, ArgumentsStartingWithASlashAreArguments) {
  // Admin puts the Administrator's empty password before "pw", so standard input is an empty line
  // and then the new user's password; the order matters.
  const CliResult added = Admin({"user", "add", "/slash", "--role", "2", "--password-stdin"}, "pw\n");
  ASSERT_EQ(added.code, ExitDone) << added.err;
  ASSERT_NE(LoadUsers()->FindUser("/slash"), nullptr);

  // The exit code tells the stages apart: the import accepts the path and is refused when reading
  // the file, while the set below rejects its word as a usage error. Both messages quote the word
  // with its slash intact.
  const CliResult imported = Admin({"import", "/no-such-folder/x.json"});
  EXPECT_EQ(imported.code, ExitRefused);
  EXPECT_THAT(imported.err, HasSubstr("Не удалось прочитать файл \"/no-such-folder/x.json\""));

  const CliResult set = Admin({"set", "/RegRequest=1"});
  EXPECT_EQ(set.code, ExitUsage);
  EXPECT_THAT(set.err, HasSubstr("получено \"/RegRequest=1\""));
}

TEST_F(CommandLineTest, VersionIsTheProgramsOwn) {
  // The first list spells out its type because the loop's element type is deduced from it; a bare
  // inner list cannot supply one. The second line shows that --version wins over a command after
  // it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--version"}, {"--version", "show"}}) {
    const CliResult result = Run(args);
    EXPECT_EQ(result.code, ExitDone);
    EXPECT_EQ(result.out, "varnelctl " VARNEL_VERSION "\n");
    EXPECT_EQ(result.err, "");
  }
}

// The position of `text` in `line`, in characters.
std::size_t Column(const std::string& line, const std::string& text) {
  // Text that is absent would give the width of the whole line, so callers check for it first.
  return DisplayWidth(std::string_view(line).substr(0, line.find(text)));
}

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The help lays a command out as systemctl and git do: the usage line with placeholders that
// name what is meant, then one row per argument and option, the descriptions in a second column
// that starts at the same character whatever the letters of the first.
TEST_F(CommandLineTest, HelpNamesTheProgramAndAlignsItsColumns) {
  const CliResult result = Run({"user", "add", "--help"});
  ASSERT_EQ(result.code, ExitDone);
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Использование: varnelctl user add --role РОЛЬ [ПАРАМЕТРЫ] ИМЯ");
  std::vector<std::size_t> columns;
  for (const auto& [name, description] :
       std::vector<std::pair<std::string, std::string>>{{"  ИМЯ", "Имя пользователя"},
                                                        {"  --role РОЛЬ", "Права:"},
                                                        {"  --reports ОТЧЕТЫ", "Доступ к отчетам"},
                                                        {"  --full-name ФИО", "ФИО пользователя"},
                                                        {"  --enabled", "Обслуживание"},
                                                        {"  -h, --help", "Показать справку"}}) {
    const auto line =
        std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(name + " ", 0) == 0; });
    ASSERT_NE(line, lines.end()) << name;
    ASSERT_NE(line->find(description), std::string::npos) << *line;
    columns.push_back(Column(*line, description));
  }
  EXPECT_THAT(columns, ::testing::Each(28u));
  // A name too wide for its column has its description on the next line, in the column.
  const auto allow = std::find(lines.begin(), lines.end(), "  --allow ШАБЛОН[=ОПИСАНИЕ]");
  ASSERT_NE(allow, lines.end()) << result.out;
  ASSERT_NE(allow + 1, lines.end());
  EXPECT_EQ(Column(*(allow + 1), "Разрешенный"), 28u) << *(allow + 1);
}

// Every command's help, walked down from the program's: in Russian throughout, wrapped to 80
// columns, and the exit codes once, under the program's own help.
TEST_F(CommandLineTest, EveryHelpIsRussianWrappedAndTheExitCodesAreThePrograms) {
  std::vector<std::vector<std::string>> commands{{}};
  for (std::size_t i = 0; i < commands.size(); ++i) {
    std::vector<std::string> args = commands[i];
    args.push_back("--help");
    const CliResult result = Run(args);
    const std::string shown = "varnelctl " + ::testing::PrintToString(commands[i]);
    ASSERT_EQ(result.code, ExitDone) << shown;
    const std::vector<std::string> lines = Lines(result.out);
    bool listing = false;
    for (const std::string& line : lines) {
      EXPECT_LE(DisplayWidth(line), 80u) << shown << ": " << line;
      if (line == "Команды:") {
        listing = true;
      } else if (line.empty()) {
        listing = false;
      } else if (listing && line.rfind("  ", 0) == 0 && line[2] != ' ') {
        std::vector<std::string> sub = commands[i];
        sub.push_back(line.substr(2, line.find(' ', 2) - 2));
        commands.push_back(sub);
      }
    }
    for (const char* word :
         {"ТЕКСТ", "ОБЯЗАТЕЛЬНО", "Исключает", "Требует", "TEXT", "REQUIRED", "revision", "OPTIONS"}) {
      EXPECT_THAT(result.out, ::testing::Not(HasSubstr(word))) << shown;
    }
    EXPECT_EQ(result.out.find("Коды завершения:") != std::string::npos, commands[i].empty()) << shown;
  }
  EXPECT_GE(commands.size(), 20u);  // the program, its commands and those of user and service
}

}  // namespace
