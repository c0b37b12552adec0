// What the program does before its window: the answers it gives without a display, and the
// session the toolkit needs.
#pragma once

#include <optional>
#include <ostream>
#include <string_view>

// Answers --help (-h) and --version on `out` with exit code 0, and says on `err` with exit code 1
// that no display is there to show the window on; nothing when the window is to start. Other
// arguments are the toolkit's. Output is UTF-8.
std::optional<int> AnswerWithoutWindow(int argc, char* argv[], std::string_view version, std::ostream& out,
                                       std::ostream& err);

class QIcon;

// The program's icon in every size the window carries.
QIcon ProgramIcon();

// While it lives, a fatal message of the toolkit (a display named but not answering) ends the
// process with exit code 1 and says so in Russian on standard error, instead of aborting.
class DisplayFailureGuard {
 public:
  DisplayFailureGuard();
  ~DisplayFailureGuard();
  DisplayFailureGuard(const DisplayFailureGuard&) = delete;
  DisplayFailureGuard& operator=(const DisplayFailureGuard&) = delete;
};
