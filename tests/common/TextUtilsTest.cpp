/*
 * Pins down the small text helpers: replacing, padding, number parsing, trimming, line splitting,
 * hexadecimal digits, index checks and message building. Most tests run a table of inputs through
 * one function and print the input on failure, so the failing row can be told from the output. The
 * rows concentrate on edges: empty text, zero bytes, bytes above 0x7F and the limits of 32-bit
 * integers.
 */
#include "common/TextUtils.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/AppError.h"
#include "common/Cp1251.h"

namespace {

TEST(ReplaceSubstring, ReplacesWithoutOverlapOrRescanning) {
  struct Case {
    const char* source;
    const char* pattern;
    const char* replacement;
    // Options joined with |. Without rfReplaceAll only the first occurrence is replaced.
    int flags;
    const char* expected;
  };
  // An empty pattern occurs nowhere and leaves the source as it is; treating it as found at each
  // position would never advance.
  const Case cases[] = {
      {"a;b;c", ";", "\r\n", rfReplaceAll, "a\r\nb\r\nc"},
      {"a;b;c", ";", "\r\n", 0, "a\r\nb;c"},
      {"a\r\nb\r\n", "\r\n", ";", rfReplaceAll, "a;b;"},
      {"aaaa", "aa", "a", rfReplaceAll, "aa"},   // resumes behind each occurrence
      {"abc", "b", "bb", rfReplaceAll, "abbc"},  // inserted text is not scanned again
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
  // Nothing matches here, so the source must come back in its own case and not in the folded form
  // used for comparing.
  EXPECT_EQ(ReplaceSubstring(Ansi("Ёж и ёж"), "x", "y", rfReplaceAll | rfIgnoreCase), Ansi("Ёж и ёж"));
}

// The result has exactly the width asked for: short text is filled on the right, long text loses
// its end.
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
  // Hexadecimal digits fill the 32 bits directly, so $FFFFFFFF is -1, and leading zeros do not
  // count towards the size. $17DE is 4096 + 1792 + 208 + 14 = 6110.
  const Case cases[] = {
      {"6110", 6110},
      {"   6110", 6110},
      {"+7", 7},
      {"-5", -5},
      {"0", 0},
      {"70000", 70000},
      {"$17DE", 6110},
      {"x17de", 6110},
      {"X17DE", 6110},
      {"0x17DE", 6110},
      {"0X17de", 6110},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"-$1", -1},
      {"$00000000FF", 255},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"007", 7},
  };
  for (const Case& c : cases) {
    const auto value = TryParseInteger(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
  }
}

TEST(ParseInteger, RefusesEverythingElse) {
  // Decimal values do not wrap: 2147483648 is one too many, although $80000000 is accepted.
  // $1FFFFFFFF needs 33 bits. Blanks may stand in front but not behind, and a tab not even in
  // front.
  for (const char* text : {"", " ", "6110 ", "61a0", "$", "0x", "x", "$1FFFFFFFF", "2147483648", "-2147483649", "+",
                           "--1", "\t1", "1.0", "$G", "0x-1", " -"}) {
    EXPECT_FALSE(TryParseInteger(text).has_value()) << '"' << text << '"';
  }
}

TEST(ParseInteger, NamesTheTextInItsError) {
  // Caught by hand because the message is compared, which EXPECT_THROW alone cannot do. FAIL
  // covers the case where nothing is thrown.
  try {
    ParseInteger("");
    FAIL() << "no error";
  } catch (const AppError& e) {
    EXPECT_EQ(e.Message(), "'' is not a valid integer value");
  }
  EXPECT_THROW(ParseInteger("12 "), AppError);
}

TEST(Trim, DropsCodesUpToBlankAtBothEndsOnly) {
  struct Case {
    std::string text;
    std::string trimmed;
  };
  // The length 7 is given because the text begins with a zero byte and would otherwise be empty.
  // The no-break space is byte 0xA0, negative in a signed char, so the comparison with the blank
  // has to be unsigned to keep it.
  const Case cases[] = {
      {"", ""},
      {" \t\r\n ", ""},
      {"  a  b  ", "a  b"},
      {std::string("\0\x01\x1F a\x7F\x1F", 7), "a\x7F"},  // DEL is above the blank
      {"!x!", "!x!"},
      {Ansi("\u00A0слово\u00A0"), Ansi("\u00A0слово\u00A0")},  // the no-break space is a character of the page
  };
  for (const Case& c : cases) EXPECT_EQ(Trim(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(SplitLines, BreaksAtCrLfCrAndLfAndStartsNoLineAfterAFinalBreak) {
  using Lines = std::vector<std::string_view>;
  struct Case {
    const char* text;
    Lines lines;
  };
  // Only CR followed by LF is one break. In "a\n\rb" the order is reversed, so there are two
  // breaks with an empty line between them.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\r\nb\n\n", {"a", "", "b", ""}},
      {" a \t", {" a \t"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << '"' << c.text << '"';
}

TEST(HexDigits, ValueOfEitherCaseAndCapitalDigit) {
  // The refused characters are the direct neighbours of the three digit ranges, which catches a
  // bound that is off by one. '\xC0' may be negative as a char and must not be used as an index as
  // it stands.
  const std::pair<char, int> values[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'f', 15},  {'A', 10},
                                         {'F', 15}, {'/', -1}, {':', -1}, {'@', -1},  {'G', -1},
                                         {'`', -1}, {'g', -1}, {' ', -1}, {'\0', -1}, {'\xC0', -1}};
  for (const auto& [digit, value] : values) EXPECT_EQ(HexDigitValue(digit), value) << digit;
  EXPECT_EQ(std::string({HexDigit(0), HexDigit(7), HexDigit(9), HexDigit(10), HexDigit(12), HexDigit(15)}), "079ACF");
}

TEST(CheckListIndex, PassesIndicesInsideTheListAndNamesOthers) {
  EXPECT_EQ(CheckListIndex(0, 1), 0U);
  EXPECT_EQ(CheckListIndex(4, 5), 4U);
  // An index equal to the count is already outside, so an empty list has no valid index, not even
  // 0. Negative ones must be caught before they turn into large unsigned values.
  const std::pair<int, std::size_t> outside[] = {{-1, 3}, {3, 3}, {0, 0}, {INT32_MIN, 1}};
  for (const auto& [index, count] : outside) {
    try {
      CheckListIndex(index, count);
      ADD_FAILURE() << "no error for " << index;
    } catch (const AppError& error) {
      EXPECT_EQ(error.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

TEST(FormatText, ReplacesTheFirstPlaceholderOnlyAndNeverTheArgument) {
  struct Case {
    const char* format;
    std::string argument;
    std::string text;
  };
  // The argument is inserted once and not searched again, so a "%s" inside it stays. The last row
  // shows that lengths are respected: three bytes with a zero in the middle give five.
  const Case cases[] = {
      {"Failed to set data for '%s'", "Users", "Failed to set data for 'Users'"},
      {"%s and %s", "x", "x and %s"},
      {"%s", "%s%s", "%s%s"},
      {"no placeholder", "x", "no placeholder"},
      {"%s", "", ""},
      {"(%s)", std::string("a\0b", 3), std::string("(a\0b)", 5)},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatText(c.format, c.argument), c.text) << c.format;
}

TEST(FinishErrorText, AppendsAFullStopAfterLettersAndDigitsOnly) {
  struct Case {
    std::string message;
    std::string shown;
  };
  // The Cyrillic row ends in a byte above 0x7F, so letters are not just the ASCII ones. An empty
  // message has no last character to look at and stays empty.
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
