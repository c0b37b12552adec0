#include <QApplication>
#include <iostream>

#include "app/ProgramStart.h"
#include "app/QtTranslation.h"
#include "app/WebConfigForm.h"
#include "dialogs/ErrorDisplay.h"
#include "model/ReportCatalogue.h"
#include "platform/DesktopSession.h"
#include "platform/PlatformServices.h"

int main(int argc, char* argv[]) {
  // --help and --version are answered without a display; without one the program says so.
  if (const std::optional<int> exitCode = AnswerWithoutWindow(argc, argv, VARNEL_VERSION, std::cout, std::cerr)) {
    return *exitCode;
  }
  PrepareDesktopSession();
  // The report catalogue lives from before the first window to the end of the program.
  ReportCatalogueScope catalogue;
  std::optional<QApplication> application;
  {
    const DisplayFailureGuard guard;
    application.emplace(argc, argv);
  }
  QApplication::setApplicationName(ApplicationTitle());
  InstallQtTranslation();
  const PlatformServices platform = MakeSystemPlatform();
  TWebConfigForm form(platform);
  // Showing the window runs the start-up checks first; a failure ends the process there.
  form.show();
  QApplication::exec();
  return 0;
}
