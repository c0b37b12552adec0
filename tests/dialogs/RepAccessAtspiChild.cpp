// The report access editor as a program of its own, for the test that reads it through the
// accessibility bus (atspi_report_list_test.py): it shows the real dialog for a user with the
// report access text given as its argument and waits to be ended.
#include <QApplication>
#include <string>

#include "dialogs/RepAccessFrm.h"
#include "model/ReportCatalogue.h"

int main(int argc, char* argv[]) {
  ReportCatalogueScope catalogue;
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("RepAccessAtspiChild"));
  std::string reports = argc > 1 ? argv[1] : "NoAccess";
  EditReportAccess(nullptr, "operator", reports);
  return 0;
}
