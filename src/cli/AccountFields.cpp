#include "AccountFields.h"

#include <algorithm>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AddressList.h"
#include "model/ReportAccess.h"
#include "model/UserEditor.h"

std::int32_t ParseRole(std::string_view text) {
  const std::string ansi = cp1251::FromUtf8(text).value_or("");
  for (std::int32_t role = 0; role < UserRoleCount; ++role) {
    if (ansi == std::to_string(role) || (!ansi.empty() && AnsiSameText(ansi, RoleName(role)))) return role;
  }
  std::string known;
  for (std::int32_t role = 0; role < UserRoleCount; ++role) {
    known += (role ? ", " : "") + std::to_string(role) + " " + RoleName(role);
  }
  throw AppError(FormatText(Ansi("Неизвестные права \"%s\". Права: "), ansi.empty() ? std::string(text) : ansi) +
                 known);
}

std::string ParseReports(std::string_view text) {
  if (text == "all") return {};
  if (text == "none") return "NoAccess";
  std::vector<std::string> identifiers;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    identifiers.emplace_back(
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  for (std::string& identifier : identifiers) identifier = cp1251::FromUtf8(identifier).value_or(identifier);
  return ReportAccessTextOfIdentifiers(identifiers, CatalogueReportIdentifiers());
}

std::string AddressListText(const std::vector<std::string>& entries, bool deny) {
  AddressList list;
  list.deny = deny;
  for (const std::string& entry : entries) {
    // The whole entry is converted before it is split, so both parts are already in the code page
    // when AddEntry sees them together with the rows added so far.
    const AddressEntry parts = SplitEntry(FieldText(entry, AddrListCaption()));
    AddEntry(list.rows, parts.address, parts.description);
  }
  return CollectAddrList(list);
}
