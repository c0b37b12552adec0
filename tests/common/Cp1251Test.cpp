/*
 * Checks the conversions between code page 1251, Unicode and the console's page 866, and the case
 * functions that work on 1251 bytes. Text the page cannot hold must give no value instead of a
 * substitute, whereas console characters it lacks are replaced by similar ASCII signs. Expected
 * values are given as raw bytes where a mistake in Ansi() could otherwise hide itself.
 */
#include "common/Cp1251.h"

#include <gtest/gtest.h>

namespace {

// Takes ints because byte values above 0x7F in braces would be a narrowing error where char is
// signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

TEST(Cp1251, EveryByteSurvivesTheRoundTripThroughUnicode) {
  std::string all;
  // Starts with the zero byte, so a conversion that stops at a terminator would lose everything.
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  const auto back16 = cp1251::FromUtf16(cp1251::ToUtf16(all));
  ASSERT_TRUE(back16.has_value());
  EXPECT_EQ(*back16, all);
  const auto back8 = cp1251::FromUtf8(cp1251::ToUtf8(all));
  ASSERT_TRUE(back8.has_value());
  EXPECT_EQ(*back8, all);
}

TEST(Cp1251, MapsTheLettersAndSignsOfThePage) {
  EXPECT_EQ(cp1251::ToUtf8(Bytes({0xC0, 0xFF, 0xA8, 0xB8, 0xB9, 0x88, 0x96})), "АяЁё№€–");
  EXPECT_EQ(cp1251::ToUnicode(0x80), u'Ђ');
  EXPECT_EQ(cp1251::ToUnicode(0xA5), u'Ґ');
  EXPECT_EQ(cp1251::ToUnicode(0xB4), u'ґ');
  EXPECT_EQ(Ansi("Пароль"), Bytes({0xCF, 0xE0, 0xF0, 0xEE, 0xEB, 0xFC}));
}

TEST(Cp1251, RefusesTextThePageCannotHold) {
  for (const char* text : {"日本", "Ωmega", "emoji 😀", "ä"}) {
    EXPECT_FALSE(cp1251::FromUtf8(text).has_value()) << text;
  }
  EXPECT_FALSE(cp1251::FromUtf8("\xC3").has_value());      // cut sequence
  EXPECT_FALSE(cp1251::FromUtf8("\xC0\xAF").has_value());  // overlong "/"
  // Half of a surrogate pair, which is no character by itself.
  EXPECT_FALSE(cp1251::FromUtf16(std::u16string(1, char16_t(0xD800))).has_value());
}

TEST(AnsiCase, ConvertsLatinAndEveryCyrillicLetterOfThePage) {
  struct Case {
    std::string lower;
    std::string upper;
  };
  const Case cases[] = {
      {"abcxyz", "ABCXYZ"},
      {Ansi("абвгдежзийклмнопрстуфхцчшщъыьэюя"), Ansi("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ")},
      {Ansi("ёђѓєѕіїјљњћќўџґ"), Ansi("ЁЂЃЄЅІЇЈЉЊЋЌЎЏҐ")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiUpperCase(c.lower), c.upper);
    EXPECT_EQ(AnsiLowerCase(c.upper), c.lower);
  }
}

TEST(AnsiCase, LeavesEverythingButLettersAlone) {
  // The zero byte is appended separately, since a literal would end at it.
  const std::string other = Ansi("0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~№«»µ€") + std::string(1, '\0');
  EXPECT_EQ(AnsiUpperCase(other), other);
  EXPECT_EQ(AnsiLowerCase(other), other);
}

TEST(AnsiCase, SameTextIgnoresCaseOnly) {
  EXPECT_TRUE(AnsiSameText("Administrator", "ADMINISTRATOR"));
  EXPECT_TRUE(AnsiSameText(Ansi("Пётр"), Ansi("ПЁТР")));
  // Ё and е are different letters, not two cases of one.
  EXPECT_FALSE(AnsiSameText(Ansi("Пётр"), Ansi("Петр")));
  EXPECT_FALSE(AnsiSameText("admin", "admin "));
  EXPECT_TRUE(AnsiSameText("", ""));
}

TEST(OemToAnsi, ConvertsTheConsoleText) {
  // "Служба запущена." and "Ёё№" in code page 866.
  const std::string oem = Bytes({0x91, 0xAB, 0xE3, 0xA6, 0xA1, 0xA0, 0x20, 0xA7, 0xA0, 0xAF, 0xE3, 0xE9, 0xA5, 0xAD,
                                 0xA0, 0x2E, 0xF0, 0xF1, 0xFC});
  EXPECT_EQ(OemToAnsi(oem), Ansi("Служба запущена.Ёё№"));
  // Box-drawing characters, which 1251 does not have, come out as the nearest ASCII sign.
  EXPECT_EQ(OemToAnsi(Bytes({0xC4, 0xB3, 0xC5, 0xDB})), "-|+#");
  EXPECT_EQ(OemToAnsi("plain\r\n"), "plain\r\n");
}

}  // namespace
