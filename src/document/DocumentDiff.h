// What an import of a configuration document would change on this station: the document read
// and completed from the store (each account the document gives no password for keeps its
// stored one; the Administrator always keeps the stored one), and the comparison of the store
// with it, for people (Russian) and for programs (JSON).
//
// The JSON of `varnelctl diff --json`, one line:
//
//   { "changed": true,              // whether an import would write anything
//     "settings": [ { "name": "ComputerName", "before": "LOCALHOST", "after": "s1" } ],
//     "accounts": [ { "name": "guest", "change": "removed", "before": {account} },
//                   { "name": "kassir", "change": "added", "after": {account} },
//                   { "name": "operator", "change": "changed", "password": "changed" | "unchanged",
//                     "fields": [ { "field": "full_name", "before": "...", "after": "..." } ] } ],
//     "order_changed": false }      // the accounts would be stored in another order
//
// Values are given as the document gives them; an {account} is as `show --json` gives it (no
// password, only "password_set"). A password is never shown, only whether it would change.
#pragma once

#include <iosfwd>

#include "document/ConfigDocument.h"
#include "document/ConfigDocumentReader.h"
#include "model/ConfigDiff.h"

class Registry;

// Gives each account the document names without a password the stored password of the account
// of that name (any letter case), and the Administrator the stored Administrator's password
// whatever the document says: a document never changes it. An account the store does not hold
// and the document gives no password for is a problem at its path.
void KeepStoredPasswords(ImportedConfiguration& document, const TUserListClass& stored);
// The same with the accounts of the store, of which it reads only the Administrator's password
// unless the document leaves an account without one. Raises AppError as loading them does.
void KeepStoredPasswords(ImportedConfiguration& document, Registry& store);

// The configurations before (the store) and after (the document).
struct ConfigurationPair {
  const GeneralSettings& beforeSettings;
  const TUserListClass& beforeUsers;
  const GeneralSettings& afterSettings;
  const TUserListClass& afterUsers;
};

Json DiffJson(const ConfigurationPair& pair, const ConfigDiff& diff, bool changed);
// For people: what would change, ending with whether anything would (UTF-8).
void PrintDiff(std::ostream& out, const ConfigurationPair& pair, const ConfigDiff& diff, bool changed);
// The same without the last line, which says what an import would do.
void PrintDiffLines(std::ostream& out, const ConfigurationPair& pair, const ConfigDiff& diff);
// Those lines in the window's words (settings by their labels, roles by name, address lists and
// report access as their editors show them, one arrow), each account's fields as the account
// editor names them.
void PrintChangeWords(std::ostream& out, const ConfigurationPair& pair, const ConfigDiff& diff);
