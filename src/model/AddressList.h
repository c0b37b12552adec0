// The address-list text of a web user and the editing steps of its dialog, below the widgets.
//
// The text holds the user's address patterns in list order, separated by ";". An entry is a
// pattern alone or a pattern, "=" and a description ("127.0.0.1=LOCALHOST IP v.4"). The entry
// "DENY" (any letter case when read, capitals when written, always last and only behind a
// non-empty list) makes the patterns name denied addresses instead of allowed ones. All texts are
// bytes of code page 1251.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class HostResolver;

struct AddressList {
  // One entry each, exactly as it is stored; an empty row stands for an empty entry.
  std::vector<std::string> rows;
  // Whether the patterns name denied addresses (the list's "DENY" marker).
  bool deny = false;
};

// The rows and the allow/deny choice of an address-list text. The whole text is trimmed of
// characters with codes 0 to 32 at both ends; the entries themselves are not. The first entry
// equal to "DENY" without regard to letter case is the marker and is removed; a second one stays
// an ordinary row.
AddressList LoadAddrList(std::string_view addrText);

// The address-list text of the rows and the allow/deny choice: rows joined by ";", trimmed at
// both ends, and ";DENY" behind a non-empty list that names denied addresses.
std::string CollectAddrList(const AddressList& list);

// The parts of a row: the pattern before the first "=" and the description after it.
struct AddressEntry {
  std::string address;
  std::string description;
};
AddressEntry SplitEntry(std::string_view row);

// The row that stores an address with its description ("address=description", or the address
// alone when the description is empty).
std::string MakeEntry(std::string_view address, std::string_view description);

// Checks an entry being composed, raising AppError with the operator's message at the first
// fault: a character not allowed in a pattern (named in lower case), an empty address, a
// description holding ";" or "=", or one holding a line break or a NUL. Patterns may use the digits, "a" to "f" in
// either case, and
// "!", "%", "*", "-", ".", "/", ":", "?", "[", "]".
void ValidateEntry(std::string_view address, std::string_view description);

// The message that refuses a character of an address, given the character as text.
std::string InvalidCharacterMessage(std::string_view character);

// The index of the first row whose pattern equals the address without regard to letter case;
// -1 when there is none.
int FindEntry(const std::vector<std::string>& rows, std::string_view address);

// The editing steps of the dialog. `selected` is the selected row, -1 for none; each returns the
// row selected afterwards (-1 for none) and raises AppError, leaving the rows as they were, when
// the entry is refused.
//
// Appends the entry as the last row and selects it; refuses an address already in the list.
int AddEntry(std::vector<std::string>& rows, std::string_view address, std::string_view description);
// Puts the entry in place of the selected row, which stays selected, or appends it with nothing
// selected afterwards when no row is selected; refuses an address that another row holds.
int ModifyEntry(std::vector<std::string>& rows, int selected, std::string_view address, std::string_view description);
// Removes the selected row and selects the row that took its place, or the new last row; with
// no row selected nothing changes.
int DeleteEntry(std::vector<std::string>& rows, int selected);

// The address and description that choosing a suggestion ("address=description") puts into the
// fields; the description is cut to 255 bytes. Nothing for a suggestion without "=".
std::optional<AddressEntry> SplitSuggestion(std::string_view item);

// Appends one suggestion per IPv4 address of this computer, in the resolver's order, each
// "address=host name". Adds nothing when the host name or its addresses cannot be had.
void AddLocalAddresses(HostResolver& resolver, std::vector<std::string>& items);

// The last IPv4 address of the name in dotted-decimal form; empty when the name is not found.
std::string ResolveHostName(HostResolver& resolver, std::string_view name);
