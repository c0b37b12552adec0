#include <QApplication>
#include <iostream>

#include "app/ProgramStart.h"
#include "app/QtTranslation.h"
#include "app/WebConfigForm.h"
#include "dialogs/FormFont.h"
#include "model/ReportCatalogue.h"
#include "model/StartupRead.h"
#include "platform/DesktopSession.h"
#include "platform/PlatformServices.h"

int main(int argc, char* argv[]) {
  // --help and --version are answered without a display; without one the program says so.
  if (const std::optional<int> exitCode = AnswerWithoutWindow(argc, argv, VARNEL_VERSION, std::cout, std::cerr)) {
    return *exitCode;
  }
  PrepareDesktopSession();
  // The windows draw their texts in the application's family and the forms'.
  DesktopStartAhead startAhead({kToolkitsDefaultFamily, kFormsFamily});
  const PlatformServices platform = MakeSystemPlatform();
  // The store is read for the start-up checks while the toolkit starts.
  StartupReadAhead startupRead = BeginReadAtStartup(platform.root, platform.openStore);
  // The report catalogue lives from before the first window to the end of the program.
  ReportCatalogueScope catalogue;
  std::optional<QApplication> application;
  {
    const DisplayFailureGuard guard;
    application.emplace(argc, argv);
  }
  // The name is the windows' class (WM_CLASS), which the menu entry names as its StartupWMClass.
  QApplication::setApplicationName(QStringLiteral("TarvexWebConfig"));
  QApplication::setDesktopFileName(QStringLiteral("tarvexwebconfig"));
  QApplication::setWindowIcon(ProgramIcon());
  InstallQtTranslation();
  startAhead.Wait();  // before the window measures its first text
  NameApplicationFontByItsFace();
  DrawTextsUnshaped();
  TWebConfigForm form(platform, std::move(startupRead));
  // Showing the window runs the start-up checks first; a failure ends the process there.
  form.show();
  QApplication::exec();
  return 0;
}
