#include "PasswordCipher.h"

#include <stdexcept>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"

namespace {

std::string SeedOf(std::string_view userName) {
  if (userName.empty()) {
    throw AppError(Ansi("Невозможно обработать пароль пользователя с пустым именем"));
  }
  return AnsiUpperCase(userName);
}

}  // namespace

std::string_view PasswordBaseKey() { return VARNEL_PASSWORD_BASE_KEY; }

std::string XorWithKey(std::string_view seed, std::string_view data) {
  if (seed.empty()) throw std::invalid_argument("XorWithKey: empty seed");
  const std::string_view base = PasswordBaseKey();
  std::string key(base.size(), '\0');
  for (std::size_t i = 0; i < base.size(); ++i) key[i] = static_cast<char>(base[i] ^ seed[i % seed.size()]);
  std::string result(data.size(), '\0');
  for (std::size_t j = 0; j < data.size(); ++j) result[j] = static_cast<char>(data[j] ^ key[j % key.size()]);
  return result;
}

std::string EncodePassword(std::string_view userName, std::string_view password) {
  const std::string cipher = XorWithKey(SeedOf(userName), password);
  std::string text;
  text.reserve(cipher.size() * 2);
  for (char c : cipher) {
    const auto byte = static_cast<unsigned char>(c);
    text += HexDigit(byte >> 4);
    text += HexDigit(byte & 0x0F);
  }
  return text;
}

std::string DecodePassword(std::string_view userName, std::string_view text) {
  // XorWithKey(SeedOf(userName), bytes) in one pass, without the copies: each account's password
  // is deciphered when the accounts are loaded.
  if (userName.empty()) SeedOf(userName);  // raises
  const std::string_view base = PasswordBaseKey();
  const std::size_t n = text.size() / 2;
  std::string password(n, '\0');
  for (std::size_t k = 0; k < n; ++k) {
    const int high = HexDigitValue(text[2 * k]);
    const int low = HexDigitValue(text[2 * k + 1]);
    const char byte = high >= 0 && low >= 0 ? static_cast<char>(high * 16 + low) : '\0';
    const std::size_t i = k % base.size();
    password[k] = static_cast<char>(byte ^ base[i] ^ AnsiUpperChar(userName[i % userName.size()]));
  }
  return password;
}
