// Writes the seeds of the document fuzz target into the folder named by its argument: exports of
// a fresh store and of accounts with the odd values a store may hold.
#include <filesystem>
#include <fstream>

#include "common/Cp1251.h"
#include "document/ConfigDocument.h"
#include "model/ReportCatalogue.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  ReportCatalogueScope catalogue;
  const std::filesystem::path folder = argv[1];
  const auto write = [&](const char* name, const GeneralSettings& settings, const TUserListClass& users) {
    std::ofstream(folder / name, std::ios::binary) << ExportDocument(settings, users);
  };
  TUserListClass fresh;
  fresh.AddUser("Administrator", 0, "", "", "Administrator", "", true);
  write("fresh.json", GeneralSettings{}, fresh);

  TUserListClass varied;
  varied.AddUser("Administrator", 7, "adm", "", "Administrator", "", true);
  varied.AddUser(Ansi("оператор"), 2, Ansi("пароль "), Ansi("192.168.1.*=касса;;fe80::1%4;DENY"), Ansi("Иванов И. И."),
                 "1.2;1.25;2.20;", false);
  varied.AddUser("guest", -1, "", "=x;10.0.0.1", "", "NoAccess", true);
  GeneralSettings settings;
  settings.ComputerName = Ansi("сервер");
  settings.PeriodAllSmena = -1;
  settings.ServerTCPPort = 70000;
  settings.UseDCOM = false;
  write("varied.json", settings, varied);
  return 0;
}
