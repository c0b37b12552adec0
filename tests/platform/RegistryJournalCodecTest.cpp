// The bytes of the Windows store's journal and order records, on every system.
#include "platform/RegistryJournalCodec.h"

#include <gtest/gtest.h>

namespace {

using namespace journal_codec;

TEST(RegistryJournalCodec, NumberedNamesReadBackAndSortInTheirOrder) {
  EXPECT_EQ(Numbered(u'r', 0), u"r00000000");
  EXPECT_EQ(Numbered(u'n', 12), u"n00000012");
  // Padding to eight digits makes text order agree with number order: n00000009 sorts before
  // n00000010, while an unpadded n9 would sort after n10.
  EXPECT_LT(Numbered(u'n', 9), Numbered(u'n', 10));
  for (const std::size_t n : {0ul, 7ul, 99999999ul}) EXPECT_EQ(NumberOf(Numbered(u'c', n), u'c'), n);
  struct Case {
    std::u16string_view name;
    const char* why;
  };
  for (const Case& c : {Case{u"n00000012", "another letter"}, Case{u"r0000001", "too short"},
                        Case{u"r000000012", "too long"}, Case{u"r0000001x", "not a digit"}, Case{u"", "empty"}}) {
    EXPECT_FALSE(NumberOf(c.name, u'r')) << c.why;
  }
}

TEST(RegistryJournalCodec, NameListsKeepEveryNameWholeAcrossPieces) {
  // The last name's bytes run 78 00 FF 00 00 01, so two zero bytes meet across its second and
  // third units: a search for a zero pair that ignored unit boundaries would cut the name there.
  // The empty name is a lone zero unit and must still count.
  const std::vector<std::u16string> names{u"Administrator", u"\u041f\u0451\u0442\u0440$FIO", u"", u"x\u00ff\u0100"};
  std::string bytes;
  for (const auto& name : names) AppendName(bytes, name);
  EXPECT_EQ(bytes.substr(0, 4), std::string("A\0d\0", 4));  // UTF-16, little-endian
  EXPECT_EQ(SplitNames(bytes), names);

  // A torn tail is no name: an odd byte, or units without their zero.
  EXPECT_EQ(SplitNames(bytes + "a"), names);
  EXPECT_EQ(SplitNames(bytes + std::string("a\0b\0", 4)), names);
  EXPECT_TRUE(SplitNames("").empty());

  std::vector<std::u16string> many;
  for (int i = 0; i < 1000; ++i) many.push_back(u"user" + std::u16string(static_cast<std::size_t>(i % 37), u'x'));
  const std::vector<std::string> pieces = PackNames(many, 1024);
  ASSERT_GT(pieces.size(), 1u);
  std::vector<std::u16string> back;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i + 1 < pieces.size()) {
      // The size is a floor for closing a piece, not a cap, and each piece must split into whole
      // names by itself.
      EXPECT_GE(pieces[i].size(), 1024u);
    }
    for (auto& name : SplitNames(pieces[i])) back.push_back(std::move(name));
  }
  EXPECT_EQ(back, many);
  EXPECT_TRUE(PackNames({}, 1024).empty());
}

TEST(RegistryJournalCodec, DwordsAreFourBytesLittleEndian) {
  EXPECT_EQ(DwordBytes(0x01020304u), std::string("\x04\x03\x02\x01", 4));
  // Bytes above 7F show whether a signed char is widened with its sign when the number is put
  // together again.
  EXPECT_EQ(DwordOf(DwordBytes(0xFFFFFFFEu)), 0xFFFFFFFEu);
  EXPECT_FALSE(DwordOf("abc"));
  EXPECT_FALSE(DwordOf("abcde"));
}

}  // namespace
