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

#include <chrono>
#include <functional>
#include <optional>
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

// The steps of the gate that differ between the window and the command-line program.
struct StartupGateSteps {
  // Step 1: whether this process may write the store.
  std::function<bool()> hasRights;
  // The refusal of step 1 as this system words it for the caller (AdminRightsMessage with the
  // machine root and the caller); the plain AdminRightsMessage when not given.
  std::function<std::string()> rightsMessage;
  // Step 2: loads what the caller needs and gives the remembered Administrator password
  // (RememberedAdministratorPassword); nothing when the settings key could not be opened.
  std::function<std::optional<std::string>()> load;
  // Asks for the Administrator password; nothing when the operator cancelled.
  std::function<std::optional<std::string>()> askPassword;
  // Shows a refusal of the gate (one of the messages below).
  std::function<void(const std::string& message)> refuse;
};

enum class GateResult { Passed, Refused, Cancelled };

// Runs the gate's steps in their order with their messages. An error raised by a step goes on to
// the caller. A wrong password is answered only after WrongPasswordPause.
GateResult PassStartupGate(const StartupGateSteps& steps);

// How long a wrong Administrator password waits before its answer, so that guesses are slow.
inline constexpr std::chrono::milliseconds WrongPasswordPause{2000};

// Where a wrong Administrator password is refused: waits WrongPasswordPause (through the pause
// set below). Every way in refuses a wrong password here, and only here.
void RefuseWrongAdministratorPassword();

// Replaces how the gate waits (by default the thread sleeps); returns the one it replaced. Tests
// put a recorder in its place.
using PauseFunction = std::function<void(std::chrono::milliseconds)>;
PauseFunction SetWrongPasswordPause(PauseFunction pause);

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
