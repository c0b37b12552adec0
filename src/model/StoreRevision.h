// The revision of the configuration in the store, and the reload signal still owed to the
// server. Both live in the program's own key, beside the values the server reads:
//
//   Software\Kestrine\Varnel\TarvexWebConfig   Revision       REG_DWORD  advanced by every write
//                                              ReloadPending  REG_DWORD  1: a change landed and the
//                                                                        server is yet to be told
//
// The server never reads this key. Every writer of the configuration (the window's Save, each
// changing command of varnelctl, its import) calls RecordChange inside the write transaction of
// its change, so the revision moves exactly when the configuration may have changed, and a
// writer that loaded an older revision knows that someone else wrote since. After the commit it
// calls TellServer, which writes the reload signal owed by this change or by any earlier one
// whose signal could not be written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class MachineRoot;
class Registry;

inline constexpr std::string_view ProgramKey = "Software\\Kestrine\\Varnel\\TarvexWebConfig";

using StoreRevision = std::uint32_t;

// The revision the store holds now: 0 for a store no writer of this program has changed yet.
// Inside a transaction, that of the transaction's state.
StoreRevision ReadStoreRevision(Registry& store);

// Inside the write transaction of a change: advances the revision and records that the server
// is to be told. Returns the new revision. Raises AppError when the key cannot be written.
StoreRevision RecordChange(Registry& store);

// Whether a change landed whose reload signal has not been written yet.
bool ReloadPending(Registry& store);

// Writes the reload signal when one is owed, then clears the record (in a transaction of its
// own; the revision does not move). Nothing when none is owed. When the signal file cannot be
// written the record stays, for a later run, and the result is the file layer's message
// ("Cannot create file \"%s\". %s").
std::optional<std::string> TellServer(Registry& store, const MachineRoot& root);

// The message for the operator of a change stored without the server told (code page 1251),
// naming the file and the system's reason, from TellServer's message.
std::string ServerNotToldMessage(std::string_view failure);
