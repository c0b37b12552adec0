// The texts a person gives the command-line program for a setting or an account, turned into
// what the store holds, with the window's checks and messages (code page 1251). Each raises
// AppError with the message of the first fault.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// A role: its number 0 to 3 or its name in the role list, in any letter case.
std::int32_t ParseRole(std::string_view text);

// The report access text of "all" (every report: the empty text), "none" ("NoAccess") or report
// identifiers separated by commas, which must all name reports of the catalogue.
std::string ParseReports(std::string_view text);

// The address-list text of entries "PATTERN" or "PATTERN=DESCRIPTION" (UTF-8), added one by one
// as the address list editor adds them, naming allowed or denied addresses.
std::string AddressListText(const std::vector<std::string>& entries, bool deny);
