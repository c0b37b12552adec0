/*
 * Turns address-list text into rows and back, and edits those rows for the dialog. LoadAddrList
 * and CollectAddrList are the two ends; between them the add, modify and delete steps change a
 * vector the caller owns and return the row to select. Adding and modifying validate first, then
 * look for a duplicate, and only then touch the rows. The resolver functions supply suggestions
 * and looked-up addresses.
 */
#include "AddressList.h"

#include <algorithm>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"
#include "model/AccountRules.h"
#include "platform/HostResolver.h"

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kDenyMarker = "DENY";
constexpr std::size_t kSuggestedDescriptionLength = 255;

// Expects lower case: "A" is refused here, so ValidateEntry lowers the address first.
bool IsPatternCharacter(char c) {
  if (c >= '0' && c <= '9') return true;
  if (c >= 'a' && c <= 'f') return true;
  return std::string_view("!%*-./:?[]").find(c) != std::string_view::npos;
}

void RaiseDuplicate(std::string_view address) {
  throw AppError(Ansi("IP-адрес \"") + std::string(address) + Ansi("\" уже есть в списке"));
}

}  // namespace

AddressList LoadAddrList(std::string_view addrText) {
  const std::string text = ReplaceSubstring(addrText, ";", kLineBreak, rfReplaceAll);
  AddressList list;
  for (const std::string_view row : SplitLines(Trim(text))) list.rows.emplace_back(row);
  // Rows are compared untrimmed, so " DENY" with a leading space remains an ordinary row.
  const auto marker = std::find_if(list.rows.begin(), list.rows.end(),
                                   [](const std::string& row) { return AnsiSameText(row, kDenyMarker); });
  if (marker != list.rows.end()) {
    list.deny = true;
    list.rows.erase(marker);
  }
  return list;
}

std::string CollectAddrList(const AddressList& list) {
  std::string joined;
  for (const std::string& row : list.rows) {
    joined += row;
    joined += kLineBreak;
  }
  // The inner trim drops the line break left behind the last row, along with empty rows at either
  // end; empty rows in the middle survive as ";;".
  std::string text(Trim(ReplaceSubstring(Trim(joined), kLineBreak, ";", rfReplaceAll)));
  // With no text left the marker is not written, so an empty deny list reads back as an allow
  // list.
  if (!text.empty() && list.deny) {
    text += ';';
    text += kDenyMarker;
  }
  return text;
}

AddressEntry SplitEntry(std::string_view row) {
  // Only the first "=" divides: "a=b=c" gives "a" and "b=c".
  const std::size_t equals = row.find('=');
  if (equals == std::string_view::npos) return AddressEntry{std::string(row), std::string()};
  return AddressEntry{std::string(row.substr(0, equals)), std::string(row.substr(equals + 1))};
}

std::string MakeEntry(std::string_view address, std::string_view description) {
  std::string entry(address);
  if (!description.empty()) {
    entry += '=';
    entry += description;
  }
  return entry;
}

std::string InvalidCharacterMessage(std::string_view character) {
  return Ansi("Указан недопустимый символ для IP-адреса: \"") + std::string(character) + '"';
}

void ValidateEntry(std::string_view address, std::string_view description) {
  // An empty address passes this loop and is caught below. Since ";" and "=" are not pattern
  // characters, an accepted address cannot be mistaken for two entries or for one with a
  // description.
  for (const char c : AnsiLowerCase(address)) {
    if (!IsPatternCharacter(c)) {
      throw AppError(InvalidCharacterMessage(std::string_view(&c, 1)));
    }
  }
  if (address.empty()) throw AppError(Ansi("Не указан IP-адрес"));
  // ";" separates entries in the stored text and "=" ends the address.
  if (description.find_first_of(";=") != std::string_view::npos) {
    throw AppError(Ansi("В поле \"Описание\" не должно быть символов: \";\", \"=\""));
  }
  // The stored text would end at a NUL, and the entries behind it would be lost.
  if (description.find('\0') != std::string_view::npos) throw AppError(NulInTextMessage(Ansi("Описание")));
  // A line break would split the entry in two when the stored text is read again.
  if (description.find_first_of("\r\n") != std::string_view::npos) {
    throw AppError(Ansi("В поле \"Описание\" не должно быть переводов строки"));
  }
}

int FindEntry(const std::vector<std::string>& rows, std::string_view address) {
  const std::string key = AnsiLowerCase(address) + '=';
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string row = AnsiLowerCase(rows[i]);
    if (row.find('=') == std::string::npos) row += '=';
    if (row.starts_with(key)) return static_cast<int>(i);
  }
  return -1;
}

int AddEntry(std::vector<std::string>& rows, std::string_view address, std::string_view description) {
  ValidateEntry(address, description);
  if (FindEntry(rows, address) >= 0) RaiseDuplicate(address);
  rows.push_back(MakeEntry(address, description));
  return static_cast<int>(rows.size()) - 1;
}

int ModifyEntry(std::vector<std::string>& rows, int selected, std::string_view address, std::string_view description) {
  ValidateEntry(address, description);
  // An index past the end counts as no selection, so the entry is appended.
  if (selected >= static_cast<int>(rows.size())) selected = -1;
  const int found = FindEntry(rows, address);
  // Finding the selected row itself is fine; that lets a description or letter case change while
  // the address stays.
  if (found >= 0 && found != selected) RaiseDuplicate(address);
  std::string entry = MakeEntry(address, description);
  if (selected < 0) {
    rows.push_back(std::move(entry));
    return -1;
  }
  rows[static_cast<std::size_t>(selected)] = std::move(entry);
  return selected;
}

int DeleteEntry(std::vector<std::string>& rows, int selected) {
  if (selected < 0 || selected >= static_cast<int>(rows.size())) return -1;
  rows.erase(rows.begin() + selected);
  if (rows.empty()) return -1;
  // The index stays put unless the last row went: deleting row 2 of three gives min(2, 1) = 1.
  return std::min(selected, static_cast<int>(rows.size()) - 1);
}

std::optional<AddressEntry> SplitSuggestion(std::string_view item) {
  if (item.find('=') == std::string_view::npos) return std::nullopt;
  AddressEntry entry = SplitEntry(item);
  // Code page 1251 uses one byte per character, so the cut cannot split one.
  if (entry.description.size() > kSuggestedDescriptionLength) entry.description.resize(kSuggestedDescriptionLength);
  return entry;
}

void AddLocalAddresses(HostResolver& resolver, std::vector<std::string>& items) {
  const std::string hostName = resolver.LocalHostName();
  if (hostName.empty()) return;
  // Builds the "address=description" form that SplitSuggestion takes apart, with the host name as
  // description.
  for (const std::string& address : resolver.LookupIPv4(hostName)) items.push_back(address + '=' + hostName);
}

std::string ResolveHostName(HostResolver& resolver, std::string_view name) {
  const std::vector<std::string> addresses = resolver.LookupIPv4(name);
  return addresses.empty() ? std::string() : addresses.back();
}
