#include "AccountRules.h"

#include <string>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AdministratorLogin.h"
#include "model/PasswordCipher.h"
#include "model/StoreLimits.h"
#include "model/UserList.h"

namespace {

// The reason is joined on after formatting, so only the user name goes through the template.
[[noreturn]] void RefusePassword(std::string_view userName, const char* reasonUtf8) {
  throw AppError(FormatText(Ansi("Пароль пользователя \"%s\" не принят: "), userName) + Ansi(reasonUtf8));
}

}  // namespace

std::string AdministratorFixedMessage() { return Ansi("Имя и права пользователя Administrator изменить нельзя"); }

std::string UserNameCaption() { return Ansi("Пользователь"); }
std::string FullNameCaption() { return Ansi("ФИО пользователя"); }
std::string PasswordCaption() { return Ansi("Пароль пользователя"); }
std::string ConfirmPasswordCaption() { return Ansi("Подтверждение пароля"); }
std::string AddrListCaption() { return Ansi("IP-адреса"); }

std::string NulInTextMessage(std::string_view caption) {
  return FormatText(Ansi("Поле \"%s\" содержит знак NUL: хранилище обрезало бы текст на нем"), caption);
}

void CheckStoredText(std::string_view text, std::string_view caption) {
  if (text.find('\0') != std::string_view::npos) throw AppError(NulInTextMessage(caption));
}

void CheckUserName(std::string_view userName) {
  if (userName.empty()) throw AppError(Ansi("Не указано имя пользователя"));
  CheckStoredText(userName, UserNameCaption());
  // The limit counts bytes, and a name of exactly MaxUserNameBytes passes.
  if (userName.size() > MaxUserNameBytes) {
    throw AppError(Ansi("Имя пользователя длиннее ") + std::to_string(MaxUserNameBytes) +
                   Ansi(" знаков: хранилище не примет имена его значений"));
  }
}

void CheckNewPassword(std::string_view userName, std::string_view password) {
  for (const char c : password) {
    // Where char is signed, a Cyrillic byte such as 0xC0 would be -64, below 0x20, and be refused
    // as a control character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) RefusePassword(userName, "в нем управляющий знак, его нельзя ввести при входе");
  }
  if (IsAdministrator(userName) && password == NoAdministratorPassword) {
    RefusePassword(userName, "это служебный текст программы, с ним вход стал бы невозможен");
  }
  // An empty name skips the round trip; CheckUserName is what refuses it.
  if (!userName.empty() && DecodePassword(userName, EncodePassword(userName, password)) != password) {
    RefusePassword(userName, "его зашифрованный текст не читается обратно тем же паролем");
  }
}

void CheckAdministratorKept(const TUserItem& stored, std::string_view userName, std::int32_t role) {
  // Tests the stored name, since the new one may already differ.
  if (!IsAdministrator(stored.UserName)) return;
  if (userName != stored.UserName || role != stored.UserType) throw AppError(AdministratorFixedMessage());
}
