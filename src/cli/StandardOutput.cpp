#include "StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <iostream>

#include "cli/ConsoleText.h"
#include "cli/Varnelctl.h"
#include "common/AppError.h"
#include "common/Cp1251.h"

int FinishStandardStreams(int code) {
  // The C++ stream first (a stream buffer of its own, such as a console's, flushes here), then
  // the C stream beneath it.
  errno = 0;
  std::cout.flush();
  bool failed = !std::cout.good();
  int error = failed ? errno : 0;
  if (std::fflush(stdout) != 0) {
    failed = true;
    error = errno;
  }
  if (std::ferror(stdout) != 0) failed = true;
  // Closing a standard output that was closed before the program started fails too; that is an
  // error only when something was to be written, which the flush above already found.
  errno = 0;
  if (std::fclose(stdout) != 0 && errno != EBADF) {
    failed = true;
    error = errno;
  }
  if (failed) {
    std::string message = Ansi("Не удалось записать стандартный вывод полностью");
    if (error != 0) message += ": " + SystemErrorText(error);
    std::cerr << "varnelctl: " << ConsoleText(message) << "\n";
  }
  std::cerr.flush();
  if (!std::cerr.good() || std::fflush(stderr) != 0 || std::ferror(stderr) != 0) failed = true;
  return failed ? ExitRefused : code;
}
