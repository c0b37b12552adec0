// The revision of the configuration in the store, and the reload signal still owed to the
// server. Both live in the program's own key, beside the values the server reads:
//
//   Software\Kestrine\Varnel\TarvexWebConfig   Revision       REG_DWORD  advanced by every write
//                                              ReloadPending  REG_DWORD  1: a change landed whose
//                                                                        reload signal could not
//                                                                        be written
//
// The server never reads this key. Every writer of the configuration (the window's Save, each
// changing command of varnelctl, its import) calls RecordChange inside the write transaction of
// its change, so the revision moves exactly when the configuration may have changed, and a
// writer that loaded an older revision knows that someone else wrote since. After the commit it
// calls TellServer, which writes the reload signal for this change and for any earlier one whose
// signal could not be written.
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

// Inside the write transaction of a change: advances the revision and returns the new one.
// Raises AppError when the key cannot be written.
StoreRevision RecordChange(Registry& store);

// Whether a change landed whose reload signal has not been written yet.
bool ReloadPending(Registry& store);

// After the commit of a writer: writes the reload signal when the writer changed the store or a
// signal is still owed, and then clears what was owed. When the signal file cannot be written the
// signal is owed (for a later run) and the result is the file layer's message
// ("Cannot create file \"%s\". %s"). Nothing is written to the store when all goes well and
// nothing was owed: a save pays for no more than its own commit.
std::optional<std::string> TellServer(Registry& store, const MachineRoot& root, bool changed);

// The message for the operator of a change stored without the server told (code page 1251),
// naming the file and the system's reason, from TellServer's message.
std::string ServerNotToldMessage(std::string_view failure);
