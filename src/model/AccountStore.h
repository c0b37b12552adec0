// One account in the store, read and written without the others: for a change of one account
// among many, on a store that commits writes whole (Registry::CommitsWritesWhole). The values
// and their defaults are those of TUserListClass's layout; an account written here loads there
// as it was written, in its old place, or last when it is new.
#pragma once

#include <optional>
#include <string_view>

#include "model/UserList.h"

// The stored account of that name (any letter case), with the name as stored, as
// LoadFromRegistry would give it; the built-in Administrator with its defaults when no account
// of its name is stored. Nothing when there is no such account.
std::optional<TUserItem> LoadAccount(Registry& store, std::string_view name);

// Writes the account's six values in place (its password enciphered with its name). Raises
// AppError when the keys cannot be opened or a value cannot be written.
void SaveAccount(Registry& store, const TUserItem& user);

// Deletes the six values of the account of that stored name.
void RemoveAccount(Registry& store, std::string_view storedName);
