#include <QApplication>

#include "app/WebConfigForm.h"
#include "dialogs/ErrorDisplay.h"
#include "model/ReportCatalogue.h"

int main(int argc, char* argv[]) {
  // The report catalogue lives from before the first window to the end of the program.
  ReportCatalogueScope catalogue;
  QApplication application(argc, argv);
  QApplication::setApplicationName(ApplicationTitle());
  TWebConfigForm form;
  form.show();
  const int result = QApplication::exec();
  (void)result;
  return 0;
}
