#include <QApplication>
#include <cstdio>
#include <cstring>

#include "app/QtTranslation.h"
#include "app/WebConfigForm.h"
#include "dialogs/ErrorDisplay.h"
#include "model/ReportCatalogue.h"
#include "platform/PlatformServices.h"

int main(int argc, char* argv[]) {
  // The one argument the program answers without a display, for packages and administrators.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("TarvexWebConfig %s\n", VARNEL_VERSION);
    return 0;
  }
  // The report catalogue lives from before the first window to the end of the program.
  ReportCatalogueScope catalogue;
  QApplication application(argc, argv);
  QApplication::setApplicationName(ApplicationTitle());
  InstallQtTranslation();
  const PlatformServices platform = MakeSystemPlatform();
  TWebConfigForm form(platform);
  // Showing the window runs the start-up checks first; a failure ends the process there.
  form.show();
  QApplication::exec();
  return 0;
}
