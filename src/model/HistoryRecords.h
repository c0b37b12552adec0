// What a revision of the configuration's history records, and the bytes its Summary and Undo
// values hold (see ConfigHistory.h for where they live).
//
// Both values are CBOR (RFC 8949) maps written with nlohmann/json, each carrying its format:
//
//   Summary  {"format": 2, "initial": bool, "added": n, "removed": n, "changed": n,
//             "addedName": b, "removedName": b, "changedName": b,
//             "settings": [[name, before, after], ...], "note": b}
//   Undo     {"format": 2, "settings": {"RegRequest": bool, ... the eight settings},
//             "wholeList": bool, "accounts": [[fold, index, account or null], ...],
//             "order": [b, ...]}
//             an account: [name, role, password text, address list, full name, reports, enabled]
//
// where b is a byte string of code page 1251 and the password text is the one the store holds
// (enciphered). Format 1, the layout of earlier versions (HistoryFormat1.h), is read as well; a
// value of any other form is damaged. Nothing here trusts the bytes it reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/ConfigDiff.h"
#include "model/GeneralSettings.h"
#include "model/UserList.h"

// What a revision changed, in numbers (texts in code page 1251).
struct RevisionSummary {
  bool initial = false;  // the state found before the first write with history
  std::uint32_t added = 0;
  std::uint32_t removed = 0;
  std::uint32_t changed = 0;
  std::string changedName;  // the account, when one alone was changed
  std::string addedName;    // the account, when one alone was added
  std::string removedName;  // the account, when one alone was removed
  std::vector<SettingChange> settings;
  std::string note;  // what the front end adds: the revision a rollback went back to

  bool operator==(const RevisionSummary&) const = default;
};

// Who writes, and through which front end ("window", "varnelctl user add", ...).
struct ChangeSource {
  std::string frontEnd;
  std::string account;       // the operating system account, code page 1251
  std::string comment = {};  // what the person says of the change (code page 1251), kept with the revision
};
// The longest comment a revision keeps, in bytes.
inline constexpr std::size_t MaxRevisionCommentBytes = 1000;

// A revision as the history lists it.
struct RevisionInfo {
  std::uint32_t number = 0;  // the store revision its write left (StoreRevision)
  std::string time;          // UTC, "YYYY-MM-DDTHH:MM:SSZ"
  std::string account;
  std::string frontEnd;
  RevisionSummary summary;
  std::string comment;  // empty when none was given
};

// One account as a write replaced it.
struct AccountUndo {
  std::string fold;                 // the name in ANSI capitals
  std::optional<TUserItem> before;  // nothing: the account did not exist
  std::int32_t index = -1;          // where it stood, for one the write removed
};

// What a revision replaced.
struct RevisionUndo {
  GeneralSettings settings;
  bool wholeList = false;  // `entries` are every account before, in order
  std::vector<AccountUndo> entries;
  std::vector<std::string> order;  // the names before, when the write reordered them
};

std::string EncodeSummary(const RevisionSummary& summary);
std::string EncodeUndo(const RevisionUndo& undo);

// Nothing for bytes that are not a record of a known format.
std::optional<RevisionSummary> DecodeSummary(std::string_view bytes);
std::optional<RevisionUndo> DecodeUndo(std::string_view bytes);
