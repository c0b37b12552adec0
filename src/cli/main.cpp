#include <iostream>

#include "cli/StandardOutput.h"
#include "cli/Varnelctl.h"
#include "model/ReportCatalogue.h"
#include "platform/PlatformServices.h"
#include "platform/SystemLog.h"
#include "platform/Terminal.h"

int main(int argc, char* argv[]) {
  const ReportCatalogueScope catalogue;
  UseUtf8StandardStreams();
  const std::vector<std::string> args = ProgramArguments(argc, argv);
  CliConsole console{std::cin, std::cout, std::cerr, ReadSecretFromTerminal, AskOnTerminal};
  PlatformServices platform = MakeSystemPlatform();
  platform.log = OpenSystemLog("varnelctl");
  return FinishStandardStreams(RunVarnelctl(args, platform, console));
}
