// varnelctl: the configuration of the Varnel server from the command line, over the same model
// as the window and with the same gate, checks and messages.
#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PlatformServices;

// The exit codes.
inline constexpr int ExitDone = 0;     // the command did what it was asked
inline constexpr int ExitRefused = 1;  // refused or failed: a message on standard error, nothing changed
inline constexpr int ExitUsage = 2;    // the command line is wrong
// `diff`, `import --dry-run`, `rollback --dry-run`: writing would change the configuration.
inline constexpr int ExitWouldChange = 3;
// The change is stored, but the reload signal for the server could not be written (a message
// on standard error names the file); a later changing command writes it.
inline constexpr int ExitServerNotTold = 4;

// What the program reads and writes besides the store: the standard streams (UTF-8) and the
// terminal for secrets.
struct CliConsole {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  // Asks for a secret on the terminal without echo; nothing when there is no terminal.
  std::function<std::optional<std::string>(std::string_view prompt)> askSecret;
  // Asks a question on the terminal and gives the line typed; nothing (or no function) when
  // standard input is no terminal, as for a script.
  std::function<std::optional<std::string>(std::string_view prompt)> ask = {};
};

// Runs one command line (the arguments after the program's name) and returns its exit code.
int RunVarnelctl(const std::vector<std::string>& args, const PlatformServices& platform, CliConsole& console);
