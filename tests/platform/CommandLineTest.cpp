// The command lines every system's runner reads alike: Windows texts whose backslashes are path
// separators, never escapes, and whose quotes only enclose a name.
#include <gtest/gtest.h>

#include "platform/CommandLine.h"

namespace {

TEST(BatchCommandLine, GivesTheBatchAndTheFileOfItsOutputWithoutBlanksAndQuotes) {
  struct Case {
    const char* line;
    const char* batch;
    std::optional<std::string> output;
  };
  const Case cases[] = {
      // What the service control hands over.
      {"C:\\VIRE\\Tarvex\\NetStart.bat > \"C:\\VIRE\\Tarvex\\NetStartResult.txt\"", "C:\\VIRE\\Tarvex\\NetStart.bat",
       "C:\\VIRE\\Tarvex\\NetStartResult.txt"},
      // Blanks inside quotes belong to the name; a backslash before the closing quote is a
      // separator, the quote still closes.
      {"\"C:\\Program Files\\Run.bat\" > \"C:\\VIRE\\out dir\\\"", "C:\\Program Files\\Run.bat", "C:\\VIRE\\out dir\\"},
      {" \tC:\\Run.bat\t>C:\\out.txt  ", "C:\\Run.bat", "C:\\out.txt"},
      // No redirection, or one to an empty name (which no runner can create).
      {"C:\\Run.bat", "C:\\Run.bat", std::nullopt},
      {"C:\\Run.bat > \"\"", "C:\\Run.bat", ""},
      {"\"\"", "", std::nullopt},
      {"", "", std::nullopt},
      // A quote without its pair stays; only one pair is taken off.
      {"\"C:\\Run.bat > \"\"C:\\out.txt\"\"", "\"C:\\Run.bat", "\"C:\\out.txt\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const BatchCommandLine parsed = ParseBatchCommandLine(c.line);
    EXPECT_EQ(parsed.batch, c.batch);
    EXPECT_EQ(parsed.output, c.output);
  }
}

// The program is named before the first blank; the arguments follow as one text (which a
// Windows program splits itself) and, where the system hands them one by one, at blanks.
TEST(ProgramCommandLine, NamesTheProgramBeforeTheFirstBlankAndKeepsTheArgumentsAsWritten) {
  struct Case {
    const char* line;
    const char* program;
    const char* arguments;
    std::vector<std::string> atBlanks;
  };
  const Case cases[] = {
      {"C:\\VIRE\\Tarvex\\TarvexWebService.exe /INSTALL",
       "C:\\VIRE\\Tarvex\\TarvexWebService.exe",
       "/INSTALL",
       {"/INSTALL"}},
      {"  C:\\Run.exe\t/a  \t\"b c\"\\  ", "C:\\Run.exe", "/a  \t\"b c\"\\", {"/a", "\"b", "c\"\\"}},
      {"C:\\bin\\cmd.exe /c echo started> \"C:\\out\\m.txt\"",
       "C:\\bin\\cmd.exe",
       "/c echo started> \"C:\\out\\m.txt\"",
       {"/c", "echo", "started>", "\"C:\\out\\m.txt\""}},
      {"C:\\Run.exe", "C:\\Run.exe", "", {}},
      {"C:\\Run.exe \"\"", "C:\\Run.exe", "\"\"", {"\"\""}},
      {"   ", "", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const ProgramCommandLine parsed = SplitProgramCommandLine(c.line);
    EXPECT_EQ(parsed.program, c.program);
    EXPECT_EQ(parsed.arguments, c.arguments);
    EXPECT_EQ(SplitAtBlanks(parsed.arguments), c.atBlanks);
  }
}

}  // namespace
