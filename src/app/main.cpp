#include <QApplication>

#include "app/WebConfigForm.h"
#include "dialogs/ErrorDisplay.h"
#include "model/ReportCatalogue.h"
#include "platform/PlatformServices.h"

int main(int argc, char* argv[]) {
  // The report catalogue lives from before the first window to the end of the program.
  ReportCatalogueScope catalogue;
  QApplication application(argc, argv);
  QApplication::setApplicationName(ApplicationTitle());
  const PlatformServices platform = MakeSystemPlatform();
  TWebConfigForm form(platform);
  // Showing the window runs the start-up checks first; a failure ends the process there.
  form.show();
  QApplication::exec();
  return 0;
}
