#include "model/PasswordCipher.h"

#include <gtest/gtest.h>

#include "common/AppError.h"
#include "common/Cp1251.h"

namespace {

bool IsPasswordText(const std::string& text) {
  return text.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

TEST(PasswordCipher, BaseKeyIsTheBuildSetting) {
  EXPECT_EQ(PasswordBaseKey(), VARNEL_TEST_BASE_KEY);
}

TEST(PasswordCipher, EnciphersWithTheKeyMadeOfBaseKeyAndUpperCasedName) {
  const std::string_view key = PasswordBaseKey();
  const std::string name = "ivan";
  const std::string password = "secret";
  std::string expected;
  for (std::size_t j = 0; j < password.size(); ++j) {
    const char w = static_cast<char>(key[j % key.size()] ^ "IVAN"[j % 4]);
    const auto byte = static_cast<unsigned char>(password[j] ^ w);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    expected += hex;
  }
  EXPECT_EQ(EncodePassword(name, password), expected);
  EXPECT_EQ(EncodePassword("IVAN", password), expected);
}

TEST(PasswordCipher, RoundTripsForEveryNameAndPassword) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  const std::string names[] = {"a", "Administrator", Ansi("Пётр"), std::string(100, 'z'), std::string("\0x", 2)};
  const std::string passwords[] = {"", "p", Ansi("Пароль ё"), allBytes, std::string(200, 'q')};
  for (const auto& name : names) {
    for (const auto& password : passwords) {
      const std::string text = EncodePassword(name, password);
      EXPECT_EQ(text.size(), 2 * password.size());
      EXPECT_TRUE(IsPasswordText(text)) << text;
      EXPECT_EQ(DecodePassword(name, text), password);
      EXPECT_EQ(DecodePassword(AnsiLowerCase(name), text), password);
      EXPECT_EQ(DecodePassword(name, AnsiLowerCase(text)), password);
    }
  }
}

TEST(PasswordCipher, OnlyTheFirstBaseKeyLengthBytesOfTheNameCount) {
  const std::size_t l = PasswordBaseKey().size();
  const std::string a = std::string(l, 'n') + "tail";
  const std::string b = std::string(l, 'N') + "other";
  EXPECT_EQ(EncodePassword(a, "password"), EncodePassword(b, "password"));
  EXPECT_NE(EncodePassword("ann", "password"), EncodePassword("anna", "password"));
}

TEST(PasswordCipher, RepeatsTheWorkingKeyAfterBaseKeyLengthBytes) {
  const std::size_t l = PasswordBaseKey().size();
  const std::string text = EncodePassword("user", std::string(l + 1, 'x'));
  EXPECT_EQ(text.substr(0, 2), text.substr(2 * l, 2));
  // A byte equal to its working-key byte enciphers to 0 and comes back.
  const char w0 = static_cast<char>(PasswordBaseKey()[0] ^ 'U');
  const std::string password{w0, 'y'};
  EXPECT_EQ(EncodePassword("user", password).substr(0, 2), "00");
  EXPECT_EQ(DecodePassword("user", EncodePassword("user", password)), password);
}

TEST(PasswordCipher, ReadsOddAndForeignTextsWithoutOverrun) {
  const std::string text = EncodePassword("user", "ab");
  EXPECT_EQ(DecodePassword("user", text + "F"), "ab");
  EXPECT_EQ(DecodePassword("user", ""), "");
  // A pair that is not two hexadecimal digits gives the byte 0 before deciphering.
  const std::string decoded = DecodePassword("user", "zz" + text.substr(2));
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded[0], XorWithKey("USER", std::string(1, '\0'))[0]);
  EXPECT_EQ(decoded[1], 'b');
  EXPECT_EQ(DecodePassword("user", "1G").size(), 1u);
}

TEST(PasswordCipher, RefusesAnEmptyUserName) {
  EXPECT_THROW(EncodePassword("", "x"), AppError);
  EXPECT_THROW(DecodePassword("", "00"), AppError);
  EXPECT_THROW(EncodePassword("", ""), AppError);
}

}  // namespace
