// What varnelctl's reading commands print of the configuration: the settings and an account for
// people, and the account list for scripts, as text or JSON (UTF-8).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class TUserItem;
class TUserListClass;
struct GeneralSettings;

// The eight settings, each with what it means.
void PrintSettings(const GeneralSettings& settings, std::ostream& out);

// An account's fields (its password only as set or not), its addresses and its reports, these
// named by the report catalogue's identifiers (CatalogueReportIdentifiers, built once for a list).
void PrintUser(const TUserItem& user, std::ostream& out, const std::vector<std::string>& catalogue);
void PrintUser(const TUserItem& user, std::ostream& out);

// `user list`: one line per account, its fields separated by tabs (name, role, enabled 1 or 0,
// whether a password is set 1 or 0, full name), in the accounts' order; or, as JSON, one array
// of the accounts as `user show --json` gives each.
void PrintUserList(const TUserListClass& users, std::ostream& out, bool json);
