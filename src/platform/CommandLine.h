// The command lines the program hands to the system, read the same way by every system's runner
// (ProcessRunner.h). They are Windows texts: paths keep their backslashes, which are never
// escapes here, and a pair of quotes only encloses a name that may hold blanks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "<program> <arguments>", as WinExec reads it: the program is the text before the first blank
// (a space or a tab), the arguments the text after the blanks that follow it, as it stands.
struct ProgramCommandLine {
  std::string program;
  std::string arguments;
};
ProgramCommandLine SplitProgramCommandLine(std::string_view commandLine);

// The arguments one by one, where the system hands them to the program so: the runs of
// characters between blanks. Quotes and backslashes are characters like any other.
std::vector<std::string> SplitAtBlanks(std::string_view arguments);

// "<batch> > \"<file>\"": the batch, and the file its standard output is redirected to (none
// when the line has no ">"), each without the blanks around it and one pair of enclosing quotes.
struct BatchCommandLine {
  std::string batch;
  std::optional<std::string> output;
};
BatchCommandLine ParseBatchCommandLine(std::string_view commandLine);
