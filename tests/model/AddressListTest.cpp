// The address-list text and the editing steps of the address list, without widgets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScriptedHostResolver.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "model/AddressList.h"
#include "support/ErrorOf.h"

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Rows = std::vector<std::string>;

namespace {

// Builds the exact text expected when AddEntry or ModifyEntry refuses a duplicate. The address
// goes in as the caller typed it, not as the matching row spells it: adding "FE80::1" beside the
// row "fe80::1=x" must quote "FE80::1".
std::string Duplicate(std::string_view address) {
  return Ansi("IP-адрес \"") + std::string(address) + Ansi("\" уже есть в списке");
}

// One text taken in both directions: text must load as rows and deny, and collecting that loaded
// list must give collected. The two texts are held apart because a round trip may change them:
// ";a;" comes back as "a", and "::1;deny" as "::1;DENY".
struct TextCase {
  const char* name;
  std::string text;
  Rows rows;
  bool deny;
  std::string collected;
};

}  // namespace

TEST(AddressListTextTest, LoadsAndCollectsTexts) {
  const std::vector<TextCase> cases = {
      {"two rows, one described",
       "127.0.0.1=LOCALHOST IP v.4;::1",
       {"127.0.0.1=LOCALHOST IP v.4", "::1"},
       false,
       "127.0.0.1=LOCALHOST IP v.4;::1"},
      {"marker in small letters", "::1;deny", {"::1"}, true, "::1;DENY"},
      {"marker alone loses the choice", "DENY", {}, true, ""},
      {"empty entry kept in its place", "a;;b", {"a", "", "b"}, false, "a;;b"},
      {"separators at the ends vanish", ";a;", {"a"}, false, "a"},
      {"marker with a blank is a row", "a; DENY", {"a", " DENY"}, false, "a; DENY"},
      {"marker first, second one a row", "DeNy;x;deny", {"x", "deny"}, true, "x;deny;DENY"},
      {"empty text", "", {}, false, ""},
      {"blanks and breaks at the ends", " \r\n\ta;b \r\n", {"a", "b"}, false, "a;b"},
      {"CR, LF and CR LF split lines", "a\rb\nc\r\nd", {"a", "b", "c", "d"}, false, "a;b;c;d"},
      {"two CRs make an empty line", "a\r\rb", {"a", "", "b"}, false, "a;;b"},
      {"blanks inside entries kept", "a= pc 1 ;b", {"a= pc 1 ", "b"}, false, "a= pc 1 ;b"},
      {"description with equals", "a=b=c", {"a=b=c"}, false, "a=b=c"},
  };
  // CollectAddrList gets the list just loaded, so a row lost in loading is lost in the collected
  // text too. "DeNy;x;deny" shows the marker rule: the first marker sets deny and disappears, the
  // second stays a row, and collecting writes DENY at the end, giving "x;deny;DENY".
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    const AddressList list = LoadAddrList(c.text);
    EXPECT_EQ(list.rows, c.rows);
    EXPECT_EQ(list.deny, c.deny);
    EXPECT_EQ(CollectAddrList(list), c.collected);
  }
}

TEST(AddressListTextTest, CollectsRowsTrimmedAtTheEnds) {
  // With no rows the result is empty even though deny is true, so a marker is not stored without
  // an address beside it.
  EXPECT_EQ(CollectAddrList({{}, true}), "");
  // Empty rows at the ends go before the marker is appended; otherwise the text would be
  // ";a;;DENY". An empty row between two others keeps its place, as the last check here shows with
  // "a;;b;DENY".
  EXPECT_EQ(CollectAddrList({{"", "a", ""}, true}), "a;DENY");
  EXPECT_EQ(CollectAddrList({{"a", "b=pc  "}, false}), "a;b=pc");
  EXPECT_EQ(CollectAddrList({{"a", "", "b"}, true}), "a;;b;DENY");
}

TEST(AddressListTextTest, SplitsEntriesAtTheFirstEquals) {
  EXPECT_EQ(SplitEntry("127.0.0.1=LOCALHOST IP v.4").address, "127.0.0.1");
  EXPECT_EQ(SplitEntry("127.0.0.1=LOCALHOST IP v.4").description, "LOCALHOST IP v.4");
  // The cut is at the first equals sign, so a description may hold further ones: "a=b=c" is the
  // address "a" with the description "b=c".
  EXPECT_EQ(SplitEntry("a=b=c").description, "b=c");
  EXPECT_EQ(SplitEntry("::1").address, "::1");
  EXPECT_EQ(SplitEntry("::1").description, "");
  // An empty description leaves out the equals sign as well, so an entry without a description
  // survives SplitEntry followed by MakeEntry unchanged.
  EXPECT_EQ(MakeEntry("::1", ""), "::1");
  EXPECT_EQ(MakeEntry("::1", "pc"), "::1=pc");
}

TEST(AddressListEntryTest, ValidatesEntries) {
  // The text stops after an opening quote; the cases add the refused character and the closing
  // quote. The message shows that character in lower case, so "G" is reported as "g".
  const std::string badChar = Ansi("Указан недопустимый символ для IP-адреса: \"");
  const std::string badDescription = Ansi("В поле \"Описание\" не должно быть символов: \";\", \"=\"");
  struct Case {
    std::string address;
    std::string description;
    std::string error;
  };
  // An empty error means the entry is accepted. The cases with two mistakes fix the order of the
  // checks: a missing address comes before a bad description, a bad address character before a bad
  // description, and a semicolon or equals sign in the description before a line break, so "pc;\n"
  // gets the message about the symbols.
  const std::vector<Case> cases = {
      {"192.168.1.*", "", ""},
      {"192.168.?.*", Ansi("компьютер Иванова"), ""},
      {"[0-3A-F4]", "", ""},
      {"fe80::1%4", "", ""},
      {"10.0.0.0/8", "", ""},
      {"!ABCDEF-abcdef", "LOCALHOST IP v.4", ""},
      {"G", "", badChar + "g\""},
      {"192.168.1.1 ", "", badChar + " \""},
      {"a=b", "", badChar + "=\""},
      {"1;2", "", badChar + ";\""},
      {"1,2", "", badChar + ",\""},
      {"1.1.1.Z", "", badChar + "z\""},
      {Ansi("1Ж"), "", badChar + Ansi("ж") + "\""},
      {"1\t", "", badChar + "\t\""},
      {"", "", Ansi("Не указан IP-адрес")},
      {"", "a;b", Ansi("Не указан IP-адрес")},
      {"G", "a=b", badChar + "g\""},
      {"1.1.1.1", "pc;1", badDescription},
      {"1.1.1.1", "pc=1", badDescription},
      // A line break in a description would split the stored entry in two.
      {"1.1.1.1", "pc\n1", Ansi("В поле \"Описание\" не должно быть переводов строки")},
      {"1.1.1.1", "pc\r", Ansi("В поле \"Описание\" не должно быть переводов строки")},
      {"1.1.1.1", "pc;\n", badDescription},
      {"1.1.1.1", "pc\t1", ""},
  };
  for (const Case& c : cases) {
    // The strings hold Windows-1251 bytes, so they are converted to UTF-8 to be readable in the
    // test output.
    SCOPED_TRACE(cp1251::ToUtf8(c.address) + " / " + cp1251::ToUtf8(c.description));
    EXPECT_EQ(ErrorOf([&] { ValidateEntry(c.address, c.description); }), c.error);
  }
}

TEST(AddressListEntryTest, FindsTheFirstRowWithTheSamePattern) {
  const Rows rows = {"10.0.0.1", "192.168.1.10", "fe80::1=x", "192.168.1.1=pc", "192.168.1.1", ""};
  EXPECT_EQ(FindEntry(rows, "192.168.1.1"), 3);
  EXPECT_EQ(FindEntry(rows, "192.168.1.10"), 1);
  // Letter case is ignored, and the row's description takes no part in the comparison.
  EXPECT_EQ(FindEntry(rows, "FE80::1"), 2);
  EXPECT_EQ(FindEntry(rows, "192.168.1"), -1);
  EXPECT_EQ(FindEntry(rows, "10.0.0.1="), -1);
  EXPECT_EQ(FindEntry({}, "10.0.0.1"), -1);
}

TEST(AddressListEntryTest, AddRefusesDuplicatesAndLeavesTheRows) {
  struct Case {
    Rows rows;
    std::string address;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"192.168.1.10"}, "192.168.1.1", ""},
      {{"192.168.1.1=pc"}, "192.168.1.1", Duplicate("192.168.1.1")},
      {{"fe80::1=x"}, "FE80::1", Duplicate("FE80::1")},
      {{"a"}, "G", Ansi("Указан недопустимый символ для IP-адреса: \"g\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Rows rows = c.rows;
    // Starts at -2, which is neither a row index nor the -1 that stands for no selection, so a
    // result that was never assigned cannot pass for a real one.
    int selected = -2;
    EXPECT_EQ(ErrorOf([&] { selected = AddEntry(rows, c.address, "pc"); }), c.error);
    if (c.error.empty()) {
      // A successful add puts the new entry last and returns its index, so the caller can select
      // it.
      EXPECT_EQ(rows.back(), c.address + "=pc");
      EXPECT_EQ(selected, static_cast<int>(rows.size()) - 1);
    } else {
      // A refusal must leave the rows as they were, so both the character check and the duplicate
      // search have to come before the append.
      EXPECT_EQ(rows, c.rows);
    }
  }
}

TEST(AddressListEntryTest, ModifyReplacesTheSelectedRowOrAppends) {
  // The steps below share these rows, and each expectation builds on the changes made before it.
  // The first one also shows that the selected row is left out of the duplicate search; otherwise
  // a change of description alone would be refused.
  Rows rows = {"10.0.0.1", "192.168.1.1=pc", "::1"};
  // The selected row keeps its pattern and takes a new description.
  EXPECT_EQ(ModifyEntry(rows, 1, "192.168.1.1", Ansi("бухгалтерия")), 1);
  EXPECT_THAT(rows, ElementsAre("10.0.0.1", "192.168.1.1=" + Ansi("бухгалтерия"), "::1"));
  // A new pattern in place of the selected row, description dropped.
  EXPECT_EQ(ModifyEntry(rows, 0, "10.0.0.*", ""), 0);
  EXPECT_THAT(rows, ElementsAre("10.0.0.*", "192.168.1.1=" + Ansi("бухгалтерия"), "::1"));
  // Another row's pattern is refused.
  const Rows before = rows;
  EXPECT_EQ(ErrorOf([&] { ModifyEntry(rows, 0, "::1", "x"); }), Duplicate("::1"));
  // Row 0 was selected and "::1" belongs to row 2, so the refusal must come before row 0 is
  // overwritten.
  EXPECT_EQ(rows, before);
  // No row selected: appended, nothing selected afterwards; an existing pattern is refused.
  EXPECT_EQ(ModifyEntry(rows, -1, "172.16.0.1", "gw"), -1);
  EXPECT_EQ(rows.back(), "172.16.0.1=gw");
  EXPECT_EQ(ErrorOf([&] { ModifyEntry(rows, -1, "172.16.0.1", ""); }), Duplicate("172.16.0.1"));
}

// DeleteEntry returns the index to select next. The index stays where it was if a row moved up
// into it, so deleting "b" at 1 selects "c" at 1. After the last row goes it steps back, from 2 to
// 1, and for the only row that step gives -1, no selection. A selection of -1 deletes nothing.
TEST(AddressListEntryTest, DeleteSelectsTheRowThatTookThePlace) {
  struct Case {
    const char* name;
    Rows rows;
    int selected;
    Rows after;
    int selectedAfter;
  };
  const std::vector<Case> cases = {
      {"last of three", {"a", "b", "c"}, 2, {"a", "b"}, 1},  {"middle of three", {"a", "b", "c"}, 1, {"a", "c"}, 1},
      {"first of three", {"a", "b", "c"}, 0, {"b", "c"}, 0}, {"the only row", {"a"}, 0, {}, -1},
      {"nothing selected", {"a", "b"}, -1, {"a", "b"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rows rows = c.rows;
    EXPECT_EQ(DeleteEntry(rows, c.selected), c.selectedAfter);
    EXPECT_EQ(rows, c.after);
  }
}

TEST(AddressListSuggestionTest, SplitsAChosenSuggestion) {
  const auto local = SplitSuggestion("127.0.0.1=LOCALHOST IP v.4");
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->address, "127.0.0.1");
  EXPECT_EQ(local->description, "LOCALHOST IP v.4");
  // This item has no equals sign and gives no value at all, which lets a caller tell it from an
  // entry with an empty description.
  EXPECT_FALSE(SplitSuggestion(Ansi("Получить адрес...")).has_value());
  // Descriptions taken from a suggestion are cut to 255 characters: of the 300 here the last 45
  // are dropped without an error.
  const auto longOne = SplitSuggestion("1.2.3.4=" + std::string(300, 'x'));
  ASSERT_TRUE(longOne.has_value());
  EXPECT_EQ(longOne->description, std::string(255, 'x'));
}

TEST(AddressListSuggestionTest, AddsTheComputersOwnAddresses) {
  ScriptedHostResolver resolver;
  resolver.hostName = "station-7";
  resolver.addresses["station-7"] = {"192.168.0.7", "10.1.1.7"};
  // The list already holds an item, to show that local addresses are appended after it in the
  // resolver's order, each described by the host name.
  Rows items = {"::1=LOCALHOST IP v.6"};
  AddLocalAddresses(resolver, items);
  EXPECT_THAT(items, ElementsAre("::1=LOCALHOST IP v.6", "192.168.0.7=station-7", "10.1.1.7=station-7"));

  // No host name, or a name that does not resolve: nothing is added.
  resolver.addresses.clear();
  Rows none;
  AddLocalAddresses(resolver, none);
  // The call before this one had a name without addresses; the next has no name either. Both use
  // the same list, so an item added by either would show in the final check.
  resolver.hostName.clear();
  AddLocalAddresses(resolver, none);
  EXPECT_THAT(none, IsEmpty());
}

TEST(AddressListSuggestionTest, ResolvesANameToItsLastAddress) {
  ScriptedHostResolver resolver;
  resolver.addresses["buh"] = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
  resolver.addresses["one"] = {"10.9.9.9"};
  // With several addresses the last one is taken, here the third. An unknown name gives an empty
  // string, not an error, so callers have to check for it.
  EXPECT_EQ(ResolveHostName(resolver, "buh"), "10.0.0.3");
  EXPECT_EQ(ResolveHostName(resolver, "one"), "10.9.9.9");
  EXPECT_EQ(ResolveHostName(resolver, "unknown"), "");
}
