/*
 * Prints the settings, one account or the account list as UTF-8 text, the list also as one line of
 * JSON. In the text forms, stored names and addresses pass through ConsoleValue or ListField
 * first, so a control character in them cannot break the layout. The password itself is never
 * passed on as a column: the text forms derive from it only whether or how to fill a fixed place.
 */
#include "ReadCommands.h"

#include <ostream>

#include "cli/ConsoleText.h"
#include "common/Cp1251.h"
#include "common/VisibleText.h"
#include "document/ConfigDocument.h"
#include "model/AddressList.h"
#include "model/GeneralSettings.h"
#include "model/ReportAccess.h"
#include "model/UserEditor.h"
#include "model/UserList.h"

namespace {

// A field of a line of the list: a tab or a line break in it (which a store written by another
// program may hold) becomes a blank, so that every account stays one line of five fields; any
// other control character is shown as an escape.
std::string ListField(const std::string& ansi) {
  // Bytes can be replaced singly, because tab, CR and LF never occur inside a multibyte UTF-8
  // character. This has to come before VisibleText, which would turn them into escapes instead of
  // blanks.
  std::string text = cp1251::ToUtf8(ansi);
  for (char& c : text) {
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  }
  return VisibleText(text);
}

}  // namespace

void PrintSettings(const GeneralSettings& s, std::ostream& out) {
  out << "Параметры:\n"
      << "  RegRequest = " << s.RegRequest << "\t(требовать авторизации пользователей)\n"
      << "  SvodnRep = " << s.SvodnRep << "\t(сводные отчеты по сети АЗС)\n"
      << "  ComputerName = " << ConsoleValue(s.ComputerName) << "\t(адрес сервера Varnel)\n"
      << "  PeriodAllSmena = " << s.PeriodAllSmena
      << "\t(0: дата открытия И дата закрытия смены, 1: дата открытия, -1: не выбрано)\n"
      << "  ServerTCPPort = " << s.ServerTCPPort << "\t(порт сервера)\n"
      << "  ClientTCPPort = " << s.ClientTCPPort << "\t(порт подключения клиента)\n"
      << "  UseDCOM = " << s.UseDCOM << "\t(1: через DCOM, 0: через TCP/IP)\n"
      << "  ClientTab = " << s.ClientTab << "\t(1: страница клиента, 0: страница сервера)\n";
}

void PrintUser(const TUserItem& user, std::ostream& out, const std::vector<std::string>& catalogue) {
  out << ConsoleValue(user.UserName) << "\n"
      << "  ФИО пользователя: " << ConsoleValue(user.FullName) << "\n"
      << "  Права пользователя: " << user.UserType;
  // When RoleName gives an empty text, the number stands alone.
  if (const std::string role = RoleName(user.UserType); !role.empty()) out << " " << ConsoleText(role);
  out << "\n"
      << "  Обслуживание пользователя разрешено: " << (user.Enabled ? "да" : "нет") << "\n"
      << "  Пароль: " << ConsoleText(PasswordColumnText(user.Password)) << "\n";
  const AddressList list = LoadAddrList(user.AddrList);
  // Emptiness is tested before the deny flag: a list without rows restricts nothing, whichever way
  // the flag is set.
  out << "  IP-адреса: "
      << (list.rows.empty() ? "не ограничены"
          : list.deny       ? "только запрещенные"
                            : "только разрешенные")
      << "\n";
  for (const std::string& row : list.rows) {
    const AddressEntry entry = SplitEntry(row);
    out << "    " << ConsoleValue(entry.address);
    if (!entry.description.empty()) out << "  " << ConsoleValue(entry.description);
    out << "\n";
  }
  out << "  Отчеты: ";
  // Empty Reports means that all reports are open, while a value that opens none of the
  // catalogue's reports prints "нет". The two cases must stay apart.
  if (user.Reports.empty()) {
    out << "все (НЕ НАСТРОЕНО)\n";
  } else {
    const std::vector<std::string> open = OpenReportIdentifiers(user.Reports, catalogue);
    if (open.empty()) out << "нет";
    for (std::size_t i = 0; i < open.size(); ++i) out << (i ? ", " : "") << open[i];
    out << "\n";
  }
}

void PrintUser(const TUserItem& user, std::ostream& out) { PrintUser(user, out, CatalogueReportIdentifiers()); }

void PrintUserList(const TUserListClass& users, std::ostream& out, bool json) {
  if (json) {
    // Starting from an explicit array makes a list without accounts print as [] rather than null.
    Json list = Json::array();
    for (const auto& user : users.Items) list.push_back(ShowUser(*user));
    out << list.dump() << "\n";
    return;
  }
  for (const auto& user : users.Items) {
    // An enabled account of role 1 without a password gives the name, 1, 1, 0 and the full name.
    // The flags are written as numbers so that scripts need not parse words.
    out << ListField(user->UserName) << '\t' << user->UserType << '\t' << (user->Enabled ? 1 : 0) << '\t'
        << (user->Password.empty() ? 0 : 1) << '\t' << ListField(user->FullName) << "\n";
  }
}
