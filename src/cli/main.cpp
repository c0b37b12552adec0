#include <iostream>

#include "cli/Varnelctl.h"
#include "model/ReportCatalogue.h"
#include "platform/PlatformServices.h"
#include "platform/Terminal.h"

int main(int argc, char* argv[]) {
  const ReportCatalogueScope catalogue;
  std::vector<std::string> args(argv + 1, argv + argc);
  CliConsole console{std::cin, std::cout, std::cerr, ReadSecretFromTerminal};
  const int code = RunVarnelctl(args, MakeSystemPlatform(), console);
  std::cout.flush();
  return code;
}
