#include <iostream>

#include "cli/CliPlatform.h"
#include "cli/Varnelctl.h"
#include "model/ReportCatalogue.h"
#include "platform/Terminal.h"

int main(int argc, char* argv[]) {
  const ReportCatalogueScope catalogue;
  std::vector<std::string> args(argv + 1, argv + argc);
  CliConsole console{std::cin, std::cout, std::cerr, ReadSecretFromTerminal};
  const int code = RunVarnelctl(args, SystemPlatform(), console);
  std::cout.flush();
  return code;
}
