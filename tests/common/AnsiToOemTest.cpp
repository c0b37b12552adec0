// Code page 1251 to the console's code page 866.
#include <gtest/gtest.h>

#include "common/Cp1251.h"

namespace {

TEST(AnsiToOemTest, CyrillicLettersAndSignsMapToTheirConsoleBytes) {
  // "Служба №1 Ёё" in code page 866, byte by byte.
  EXPECT_EQ(AnsiToOem(Ansi("Служба №1 Ёё")),
            "\x91\xAB\xE3\xA6\xA1\xA0 \xFC"
            "1 \xF0\xF1");
}

TEST(AnsiToOemTest, EveryCharacterBothPagesHoldSurvivesTheRoundTrip) {
  for (int byte = 0; byte < 256; ++byte) {
    const std::string ansi(1, static_cast<char>(byte));
    const std::string oem = AnsiToOem(ansi);
    if (oem == "?" && byte != '?') continue;  // 866 lacks it
    EXPECT_EQ(OemToAnsi(oem), ansi) << "byte " << byte;
  }
  // Every letter of the page is held by 866.
  for (int byte = 0xC0; byte <= 0xFF; ++byte) EXPECT_NE(AnsiToOem(std::string(1, static_cast<char>(byte))), "?");
}

TEST(AnsiToOemTest, CharactersTheConsolePageLacksBecomeQuestionMarks) { EXPECT_EQ(AnsiToOem(Ansi("a€b‰c")), "a?b?c"); }

}  // namespace
