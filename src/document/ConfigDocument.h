// The whole configuration as one JSON document (UTF-8), for people and for other programs:
//
//   {
//     "format_version": 1,
//     "settings": { "RegRequest": true, "SvodnRep": true, "ComputerName": "LOCALHOST",
//                   "PeriodAllSmena": 0, "ServerTCPPort": 6110, "ClientTCPPort": 6110,
//                   "UseDCOM": true, "ClientTab": true },
//     "users": [ { "name": "Administrator", "full_name": "Administrator", "role": 0,
//                  "enabled": true, "password_text": "",
//                  "addresses": { "mode": "allow" | "deny",
//                                 "entries": [ { "pattern": "10.0.0.*", "description": "" } ] },
//                  "reports": "all" | "none" | [ "1.2", "2.20" ] } ]
//   }
//
// "password_text" is the password as the store holds it, enciphered with the user's name (the
// same password gives another text under another name): anyone with this program can turn it
// back into the password, so a document that carries it is a secret. `show` gives
// "password_set" in its place; `export --without-passwords` leaves it out. An import document
// may give an account's password in the clear as "password" in its place (a secret too), or
// neither: the account then keeps its stored password. "reports": "all" is the report access that is not configured
// (every report is open), "none" opens no report, a list opens the reports it names.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "model/GeneralSettings.h"
#include "model/UserList.h"

using Json = nlohmann::ordered_json;

inline constexpr int ConfigFormatVersion = 1;

// The settings and the accounts of `show --json`: no password text, only whether there is one.
Json ShowDocument(const GeneralSettings& settings, const TUserListClass& users);
// The same as ShowDocument's compact dump, written to `out` one account at a time.
void WriteShowDocument(const GeneralSettings& settings, const TUserListClass& users, std::ostream& out);
// One account of `show --json`.
Json ShowUser(const TUserItem& user);

// The export document, ending with a line break. The same configuration gives the same bytes.
// Without `withPasswords`, no account carries "password_text".
std::string ExportDocument(const GeneralSettings& settings, const TUserListClass& users, bool withPasswords = true);
