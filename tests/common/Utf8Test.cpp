// The one UTF-8 decoder: where a text stops being well-formed UTF-8.
#include "common/Utf8.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Tests the decoder from both sides. A table of byte strings, run as one parameterized test per
// row, gives the index where well-formed text ends, with nullopt when all of it is well-formed,
// the empty text included. A separate test encodes code points and decodes them back.
struct Utf8Case {
  const char* name;
  std::string text;
  std::optional<std::size_t> firstInvalid;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, FindsTheFirstByteThatIsNotWellFormed) {
  EXPECT_EQ(utf8::FirstInvalidByte(GetParam().text), GetParam().firstInvalid);
}

// The expected index is that of the broken sequence's first byte, not of the byte that breaks it:
// "ok\xE2\x82" lacks a byte at 4, but its lead stands at 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Test,
    ::testing::Values(Utf8Case{"Empty", "", std::nullopt},
                      Utf8Case{"EveryLength", "a\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", std::nullopt},
                      Utf8Case{"CodePage1251Byte", "Ivan \xC8van", 5}, Utf8Case{"ContinuationAlone", "ab\x80", 2},
                      Utf8Case{"OverlongTwoBytes", "\xC0\xAF", 0}, Utf8Case{"OverlongThreeBytes", "x\xE0\x9F\xBF", 1},
                      Utf8Case{"OverlongFourBytes", "\xF0\x8F\xBF\xBF", 0}, Utf8Case{"Surrogate", "\xED\xA0\x80", 0},
                      Utf8Case{"AboveTheLastCodePoint", "\xF4\x90\x80\x80", 0},
                      Utf8Case{"LeadAboveF4", "\xF5\x80\x80\x80", 0}, Utf8Case{"CutShort", "ok\xE2\x82", 2},
                      Utf8Case{"BadContinuation", "\xE2\x28\xA1", 0}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Utf8, EncodesWhatItDecodes) {
  // Both sides of each change in encoded length: U+7F takes one byte and U+80 two, U+7FF two and
  // U+800 three.
  for (const char32_t codePoint : {U'\x7F', U'\x80', U'\x7FF', U'\x800', U'\xFFFF', U'\x10000', U'\x10FFFF'}) {
    std::string bytes;
    utf8::Append(bytes, codePoint);
    const auto decoded = utf8::DecodeFirst(bytes);
    ASSERT_TRUE(decoded.has_value()) << static_cast<std::uint32_t>(codePoint);
    EXPECT_EQ(decoded->codePoint, codePoint);
    EXPECT_EQ(decoded->length, bytes.size());
  }
}

}  // namespace
