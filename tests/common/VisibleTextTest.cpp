// Control characters shown as the escapes people know from `ls -b`; everything else as it is.
#include <gtest/gtest.h>

#include "common/VisibleText.h"

namespace {

struct Shown {
  std::string text;
  std::string visible;  // VisibleText
  std::string lines;    // VisibleLines
};

TEST(VisibleTextTest, ControlCharactersBecomeEscapesAndNothingElseChanges) {
  const Shown cases[] = {
      {"plain C:\\VIRE\\Tarvex", "plain C:\\VIRE\\Tarvex", "plain C:\\VIRE\\Tarvex"},
      {"\a\b\t\n\v\f\r", "\\a\\b\\t\\n\\v\\f\\r", "\\a\\b\t\n\\v\\f\\r"},
      {"\x1b[2K\x7f", "\\x1b[2K\\x7f", "\\x1b[2K\\x7f"},
      {std::string("\0\x01\x1f", 3), "\\x00\\x01\\x1f", "\\x00\\x01\\x1f"},
      // Bytes of code page 1251 and of UTF-8 above DEL are text.
      {"\xC8\xE2\xE0\xED \xD0\x98\x80\xFF", "\xC8\xE2\xE0\xED \xD0\x98\x80\xFF", "\xC8\xE2\xE0\xED \xD0\x98\x80\xFF"},
  };
  for (const Shown& c : cases) {
    EXPECT_EQ(VisibleText(c.text), c.visible);
    EXPECT_EQ(VisibleLines(c.text), c.lines);
  }
}

}  // namespace
