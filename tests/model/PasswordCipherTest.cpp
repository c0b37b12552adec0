/*
 * Checks the cipher that turns a password into hexadecimal text and back, with a working key that
 * depends on the user name and a base key set at build time. Known texts pin the exact output for
 * the default base key; the other tests hold for any base key, as they take its length from
 * PasswordBaseKey(). They cover which part of the name counts, how the key repeats over long
 * passwords, and what happens with malformed text or an empty name.
 */
#include "model/PasswordCipher.h"

#include <gtest/gtest.h>

#include "common/AppError.h"
#include "common/Cp1251.h"

namespace {

// Accepts upper-case digits only, as EncodePassword writes them, and is true for an empty text,
// the result for an empty password.
bool IsPasswordText(const std::string& text) { return text.find_first_not_of("0123456789ABCDEF") == std::string::npos; }

// Texts worked out by hand for the default base key; a build with another key skips them.
TEST(PasswordCipher, GivesTheKnownTextsForTheDefaultKey) {
  if (PasswordBaseKey() != "marblefinchcrossesthecoldvalley") GTEST_SKIP() << "built with another base key";
  struct Case {
    std::string name;
    std::string password;
    std::string text;
  };
  const Case cases[] = {
      {"ivan", "secret", "5752505E4047"},
      {"IVAN", "secret", "5752505E4047"},
      {"Administrator", "Secret1", "7F405C59475804"},
      {Ansi("Пётр"), Ansi("Пароль"), "6D29505C4831"},
      // The working key is 31 bytes: the 32nd byte repeats the 1st.
      {"user", std::string(32, 'x'), "404A4F48414E5B43434855495F444E594858494248485246495D5C46414E4440"},
      // A byte equal to its working-key byte enciphers to 0.
      {"user", "8y", "004B"},
  };
  // Checking both directions pins the stored format, which a round trip alone would not: a change
  // made to both functions alike would still pass there.
  for (const Case& c : cases) {
    EXPECT_EQ(EncodePassword(c.name, c.password), c.text) << c.name;
    EXPECT_EQ(DecodePassword(c.name, c.text), c.password) << c.name;
  }
}

TEST(PasswordCipher, RoundTripsForEveryNameAndPassword) {
  std::string allBytes;
  for (int i = 0; i < 256; ++i) allBytes += static_cast<char>(i);
  // The last name starts with a zero byte. Its length is given explicitly, because otherwise the
  // string would end at that byte and be empty, and an empty name is refused.
  const std::string names[] = {"a", "Administrator", Ansi("Пётр"), std::string(100, 'z'), std::string("\0x", 2)};
  const std::string passwords[] = {"", "p", Ansi("Пароль ё"), allBytes, std::string(200, 'q')};
  for (const auto& name : names) {
    for (const auto& password : passwords) {
      const std::string text = EncodePassword(name, password);
      EXPECT_EQ(text.size(), 2 * password.size());
      EXPECT_TRUE(IsPasswordText(text)) << text;
      EXPECT_EQ(DecodePassword(name, text), password);
      // The name's letter case does not count, and on the next line neither does that of the
      // hexadecimal digits.
      EXPECT_EQ(DecodePassword(AnsiLowerCase(name), text), password);
      EXPECT_EQ(DecodePassword(name, AnsiLowerCase(text)), password);
    }
  }
}

TEST(PasswordCipher, OnlyTheFirstBaseKeyLengthBytesOfTheNameCount) {
  const std::size_t l = PasswordBaseKey().size();
  // Both names agree in their first l bytes apart from letter case and differ after that, so equal
  // texts prove that the tail is ignored.
  const std::string a = std::string(l, 'n') + "tail";
  const std::string b = std::string(l, 'N') + "other";
  EXPECT_EQ(EncodePassword(a, "password"), EncodePassword(b, "password"));
  EXPECT_NE(EncodePassword("ann", "password"), EncodePassword("anna", "password"));
}

TEST(PasswordCipher, RepeatsTheWorkingKeyAfterBaseKeyLengthBytes) {
  const std::size_t l = PasswordBaseKey().size();
  const std::string text = EncodePassword("user", std::string(l + 1, 'x'));
  // Equal bytes encipher alike where the key byte is the same. A byte takes two digits, so byte l
  // starts at digit 2 * l; with a 31-byte key that is digit 62.
  EXPECT_EQ(text.substr(0, 2), text.substr(2 * l, 2));
}

TEST(PasswordCipher, ReadsOddAndForeignTextsWithoutOverrun) {
  const std::string text = EncodePassword("user", "ab");
  // The single digit left over at the end makes no pair and is dropped.
  EXPECT_EQ(DecodePassword("user", text + "F"), "ab");
  EXPECT_EQ(DecodePassword("user", ""), "");
  // A pair that is not two hexadecimal digits gives the byte 0 before deciphering.
  const std::string decoded = DecodePassword("user", "zz" + text.substr(2));
  ASSERT_EQ(decoded.size(), 2u);
  // The broken pair must act exactly like "00", and the byte after it must still decipher to "b",
  // so one bad pair does not shift the rest.
  EXPECT_EQ(decoded[0], DecodePassword("user", "00")[0]);
  EXPECT_EQ(decoded[1], 'b');
  EXPECT_EQ(DecodePassword("user", "1G").size(), 1u);
}

TEST(PasswordCipher, RefusesAnEmptyUserName) {
  EXPECT_THROW(EncodePassword("", "x"), AppError);
  EXPECT_THROW(DecodePassword("", "00"), AppError);
  // The name is checked even when there is nothing to encipher.
  EXPECT_THROW(EncodePassword("", ""), AppError);
}

}  // namespace
