// Writing what a command changed: the accounts, the eight settings, or both, in one store
// transaction, followed by the reload signal for the server, as the window's Save writes them.
// A change that would leave the store as it is writes nothing at all, not even the signal.
#pragma once

class MachineRoot;
class Registry;
class TUserListClass;
struct GeneralSettings;

struct StoreChange {
  const TUserListClass* users = nullptr;    // replaces every stored account when set
  const GeneralSettings* settings = nullptr;  // rewrites the eight settings when set
};

// Whether writing the change would alter any stored value, its type, its name or the order of
// the accounts.
bool WouldChange(Registry& store, const StoreChange& change);

// Writes the change when it would alter the store and this is no dry run; returns whether it
// would alter the store. A failure leaves the store as it was. Raises AppError with Save's
// message when the accounts' keys cannot be prepared.
bool ApplyChange(Registry& store, const MachineRoot& root, const StoreChange& change, bool dryRun);
