// The rules every account must keep, whichever way it comes in (the users page, the command-line
// program, an imported document). Each raises AppError with the operator's message (code page
// 1251) and changes nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TUserItem;

// The refusal of a change to the name or the role of the built-in Administrator, which every
// front end keeps fixed.
std::string AdministratorFixedMessage();

// The captions of an account's fields, as the messages name them.
std::string UserNameCaption();         // "Пользователь"
std::string FullNameCaption();         // "ФИО пользователя"
std::string PasswordCaption();         // "Пароль пользователя"
std::string ConfirmPasswordCaption();  // "Подтверждение пароля"
std::string AddrListCaption();         // "IP-адреса"

// A text the store holds exactly as given: no NUL, which would end the stored text there (the
// server and every reader of a REG_SZ value stop at it).
void CheckStoredText(std::string_view text, std::string_view caption);
std::string NulInTextMessage(std::string_view caption);

// A user name: not empty (the password cipher cannot serve one), a stored text, and short enough
// to name the account's values in the store.
void CheckUserName(std::string_view userName);

// A new password of the account: one that can be typed at the login and that reads back from the
// store as it was given. Refused, naming the account: a control character (codes 0 to 31 and
// 127), a password whose enciphered text would not decipher to it, and for the Administrator the
// text that marks a missing Administrator password (with it nobody could log in again).
void CheckNewPassword(std::string_view userName, std::string_view password);

// The built-in Administrator keeps its name, letter case included, and its role: `stored` is the
// account as it is now, `userName` and `role` what it is to become.
void CheckAdministratorKept(const TUserItem& stored, std::string_view userName, std::int32_t role);
