#include "PasswordCipher.h"

#include <stdexcept>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "common/TextUtils.h"

namespace {

void RequireUserName(std::string_view userName) {
  if (userName.empty()) {
    throw AppError(Ansi("Невозможно обработать пароль пользователя с пустым именем"));
  }
}

std::string SeedOf(std::string_view userName) {
  RequireUserName(userName);
  return AnsiUpperCase(userName);
}

// XORs the data in place with the working key: byte i of the base key XOR byte i of the seed
// (the seed repeated to the base key's length), the working key repeated over the data.
// `seedAt(i)` gives byte i of a seed of `seedSize` bytes.
template <class SeedAt>
void ApplyWorkingKey(std::string& data, std::size_t seedSize, SeedAt seedAt) {
  const std::string_view base = PasswordBaseKey();
  for (std::size_t j = 0; j < data.size(); ++j) {
    const std::size_t i = j % base.size();
    data[j] = static_cast<char>(data[j] ^ base[i] ^ seedAt(i % seedSize));
  }
}

}  // namespace

std::string_view PasswordBaseKey() { return VARNEL_PASSWORD_BASE_KEY; }

std::string XorWithKey(std::string_view seed, std::string_view data) {
  if (seed.empty()) throw std::invalid_argument("XorWithKey: empty seed");
  std::string result(data);
  ApplyWorkingKey(result, seed.size(), [seed](std::size_t i) { return seed[i]; });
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
  // XorWithKey(SeedOf(userName), bytes), without copies of the name and the bytes: each
  // account's password is deciphered when the accounts are loaded.
  RequireUserName(userName);
  const std::size_t n = text.size() / 2;
  std::string password(n, '\0');
  for (std::size_t k = 0; k < n; ++k) {
    const int high = HexDigitValue(text[2 * k]);
    const int low = HexDigitValue(text[2 * k + 1]);
    if (high >= 0 && low >= 0) password[k] = static_cast<char>(high * 16 + low);
  }
  ApplyWorkingKey(password, userName.size(), [userName](std::size_t i) { return AnsiUpperChar(userName[i]); });
  return password;
}
