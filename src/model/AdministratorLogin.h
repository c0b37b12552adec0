// The gate in front of the configuration: the operator must be allowed to write the machine-wide
// store and must know the password of the built-in web user "Administrator". The window and the
// command-line program run the same steps with the same messages (code page 1251):
//
//   1. the rights check (HasAdminRights)                   -> AdminRightsMessage
//   2. the accounts are loaded (LoadFromRegistry)           -> LoadFailedMessage when it fails
//   3. the remembered password is that of the last account named "Administrator" in any letter
//      case; still the sentinel "*qlxrt*"                   -> NoAdministratorPasswordMessage
//   4. the typed password equals it byte for byte          -> WrongPasswordMessage
#pragma once

#include <string>
#include <string_view>

#include "platform/SystemWords.h"

class TUserListClass;

// The remembered Administrator password before an account named "Administrator" is found. An
// Administrator whose password is exactly this text can never pass the gate.
inline constexpr std::string_view NoAdministratorPassword = "*qlxrt*";

// The password of the last account named "Administrator" (any letter case), or the sentinel.
std::string RememberedAdministratorPassword(const TUserListClass& users);

// Whether the typed password opens the gate: equal byte for byte, letter case and blanks
// included, and never when the remembered password is the sentinel.
bool AdministratorPasswordMatches(std::string_view remembered, std::string_view typed);

// The messages of the gate. The rights message has a blank before its first line break (CR LF)
// and no full stop at its end.
std::string AdminRightsMessage();
// The rights message as this system words it for the window or the command line: the text
// above on Windows; elsewhere how to get the rights there, or that the store's file system is
// mounted read-only.
std::string AdminRightsMessage(const MachineRoot& root, RightsAsker asker);
std::string LoadFailedMessage();
std::string NoAdministratorPasswordMessage();
std::string WrongPasswordMessage();
