#include "common/TextUtils.h"

#include <gtest/gtest.h>

#include "common/AppError.h"
#include "common/Cp1251.h"

namespace {

TEST(ReplaceSubstring, ReplacesWithoutOverlapOrRescanning) {
  struct Case {
    const char* source;
    const char* pattern;
    const char* replacement;
    int flags;
    const char* expected;
  };
  const Case cases[] = {
      {"a;b;c", ";", "\r\n", rfReplaceAll, "a\r\nb\r\nc"},
      {"a;b;c", ";", "\r\n", 0, "a\r\nb;c"},
      {"a\r\nb\r\n", "\r\n", ";", rfReplaceAll, "a;b;"},
      {"aaaa", "aa", "a", rfReplaceAll, "aa"},        // resumes behind each occurrence
      {"abc", "b", "bb", rfReplaceAll, "abbc"},       // inserted text is not scanned again
      {"DENY deny", "deny", "x", rfReplaceAll | rfIgnoreCase, "x x"},
      {"DENY deny", "deny", "x", rfReplaceAll, "DENY x"},
      {"abc", "", "x", rfReplaceAll, "abc"},
      {"", ";", "x", rfReplaceAll, ""},
      {"ab", "abc", "x", rfReplaceAll, "ab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceSubstring(c.source, c.pattern, c.replacement, c.flags), c.expected)
        << c.source << " / " << c.pattern;
  }
}

TEST(ReplaceSubstring, IgnoresCaseOfCyrillicAndKeepsCopiedCase) {
  EXPECT_EQ(ReplaceSubstring(Ansi("ЁЛКА ёлка"), Ansi("ёлка"), "*", rfReplaceAll | rfIgnoreCase), "* *");
  EXPECT_EQ(ReplaceSubstring(Ansi("Ёж и ёж"), "x", "y", rfReplaceAll | rfIgnoreCase), Ansi("Ёж и ёж"));
}

TEST(PadString, PadsOrCuts) {
  EXPECT_EQ(PadString("ab", 5, ' '), "ab   ");
  EXPECT_EQ(PadString("abcdef", 3, ' '), "abc");
  EXPECT_EQ(PadString("abc", 3, '*'), "abc");
  EXPECT_EQ(PadString("", 4, '-'), "----");
  EXPECT_EQ(PadString("abc", 0, ' '), "");
}

TEST(ParseInteger, AcceptsDecimalAndHexadecimalForms) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"6110", 6110},        {"   6110", 6110},        {"+7", 7},
      {"-5", -5},            {"0", 0},                 {"70000", 70000},
      {"$17DE", 6110},       {"x17de", 6110},          {"X17DE", 6110},
      {"0x17DE", 6110},      {"0X17de", 6110},         {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN}, {"-$1", -1},           {"$00000000FF", 255},
      {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}, {"007", 7},
  };
  for (const Case& c : cases) {
    const auto value = TryParseInteger(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
  }
}

TEST(ParseInteger, RefusesEverythingElse) {
  for (const char* text : {"", " ", "6110 ", "61a0", "$", "0x", "x", "$1FFFFFFFF", "2147483648",
                           "-2147483649", "+", "--1", "\t1", "1.0", "$G", "0x-1", " -"}) {
    EXPECT_FALSE(TryParseInteger(text).has_value()) << '"' << text << '"';
  }
}

TEST(ParseInteger, NamesTheTextInItsError) {
  try {
    ParseInteger("");
    FAIL() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.Message(), "'' is not a valid integer value");
  }
  EXPECT_THROW(ParseInteger("12 "), AppError);
}

TEST(FinishErrorText, AppendsAFullStopAfterLettersAndDigitsOnly) {
  struct Case {
    std::string message;
    std::string shown;
  };
  const Case cases[] = {
      {"'' is not a valid integer value", "'' is not a valid integer value."},
      {Ansi("Пароль"), Ansi("Пароль.")},
      {"abc9", "abc9."},
      {"Error!", "Error!"},
      {"trailing blank ", "trailing blank "},
      {"done.", "done."},
      {"", ""},
      {"quoted\"", "quoted\""},
      {"a-", "a-"},
      {"a/", "a/."},
  };
  for (const Case& c : cases) EXPECT_EQ(FinishErrorText(c.message), c.shown) << c.message;
}

}  // namespace
