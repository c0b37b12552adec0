// What every machine-wide store does, the same on each system: these bodies run against the
// SQLite stand-in on Linux and against the Windows registry itself (cross-built, under Wine).
// What is particular to one store (its file, its bytes in the registry) is tested beside it.
#include <gtest/gtest.h>

#include <memory>

#include "TempRoot.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/PlatformServices.h"
#include "support/ErrorOf.h"

namespace {

class StoreTest : public ::testing::Test {
 protected:
  TempRoot temp;
  std::unique_ptr<Registry> store = OpenSystemStore(temp.Root());

  std::vector<std::string> Names(std::string_view path) { return store->GetValueNames(*store->OpenKeyReadOnly(path)); }
};

TEST_F(StoreTest, KeysAndValuesAreFoundWithoutRegardToLetterCase) {
  const auto key = store->OpenKey("Software\\Kestrine\\Varnel\\");
  ASSERT_TRUE(key);
  store->WriteString(*key, Ansi("Пётр$FIO"), Ansi("Пётр Иванов"));
  const auto again = store->OpenKeyReadOnly("\\SOFTWARE\\kestrine\\\\VARNEL");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, key->id);
  EXPECT_EQ(store->ReadString(*again, Ansi("ПЁТР$fio")), Ansi("Пётр Иванов"));
  // A rewrite under another letter case keeps the name the value was created with.
  store->WriteString(*key, Ansi("ПЁТР$fio"), "x");
  EXPECT_EQ(Names("Software\\Kestrine\\Varnel"), std::vector<std::string>{Ansi("Пётр$FIO")});
  EXPECT_FALSE(store->OpenKeyReadOnly("Software\\Missing"));
}

// The registry of Wine lists values by name; the store still gives creation order, which the
// users list keeps from one save to the next load.
TEST_F(StoreTest, ValuesKeepTheirCreationOrderAndNameWhenRewritten) {
  const auto key = *store->OpenKey("K");
  for (const char* name : {"b", "a", "C", "d", "Яков", "Аня", ""}) store->WriteString(key, Ansi(name), "x");
  store->WriteInteger(key, "A", 7);  // rewrites "a" in place
  EXPECT_EQ(store->GetValueNames(key), (std::vector<std::string>{"b", "a", "C", "d", Ansi("Яков"), Ansi("Аня"), ""}));
  EXPECT_EQ(store->ReadInteger(key, "a"), 7);
  // After the key is deleted and made again, the order is that of the new values.
  ASSERT_TRUE(store->DeleteKey("K"));
  const auto again = *store->OpenKey("K");
  for (const char* name : {"d", "a"}) store->WriteString(again, name, "y");
  EXPECT_EQ(store->GetValueNames(again), (std::vector<std::string>{"d", "a"}));
}

// A key replaced whole inside a transaction, as the users list is saved: its many values list in
// the order they were written, inside the transaction as after the commit and in the store
// opened again, whatever the registry's own order of their names.
TEST_F(StoreTest, AKeyReplacedInATransactionListsItsManyValuesInTheOrderWritten) {
  constexpr int kValues = 2000;
  // Long names, so that their list outgrows any one piece a store might keep it in.
  const auto name = [](int i) { return std::string(40, 'n') + std::to_string(100000 + i); };
  const auto replace = [&](bool descending) {
    RegistryTransaction transaction(*store, Registry::Access::Replace);
    store->DeleteKey("K");
    const auto key = *store->OpenKey("K");
    for (int i = 0; i < kValues; ++i) store->WriteInteger(key, name(descending ? kValues - 1 - i : i), i);
    transaction.Commit();
    return key;
  };
  std::vector<std::string> descending;
  for (int i = kValues - 1; i >= 0; --i) descending.push_back(name(i));
  {
    RegistryTransaction transaction(*store);
    replace(false);
    transaction.Commit();
  }
  {
    RegistryTransaction transaction(*store);
    const RegKey key = replace(true);
    EXPECT_EQ(store->GetValueNames(key), descending);
    transaction.Commit();
  }
  EXPECT_EQ(Names("K"), descending);
  store.reset();
  auto reopened = OpenSystemStore(temp.Root());
  const auto values = reopened->ReadValues(*reopened->OpenKeyReadOnly("K"));
  ASSERT_EQ(values.size(), descending.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(values[i].name, descending[i]);
    ASSERT_EQ(Registry::IntegerData(values[i].type, values[i].data, values[i].name), static_cast<int>(i));
  }
}

// A value whose creation was rolled back is new again when it is next written.
TEST_F(StoreTest, AValueCreatedAgainAfterARollbackTakesItsNewPlace) {
  const auto key = *store->OpenKey("K");
  for (const char* name : {"a", "b"}) store->WriteString(key, name, "x");
  {
    RegistryTransaction transaction(*store);
    store->WriteString(key, "c", "rolled back");
  }
  for (const char* name : {"d", "c"}) store->WriteString(key, name, "y");
  EXPECT_EQ(Names("K"), (std::vector<std::string>{"a", "b", "d", "c"}));
  EXPECT_EQ(store->ReadString(key, "c"), "y");
}

// One pass over a key (how the accounts are loaded) gives what reading value by value gives:
// names as created, in creation order, their look-up form, types and bytes.
TEST_F(StoreTest, OnePassOverAKeyGivesWhatReadingValueByValueGives) {
  const auto key = *store->OpenKey("K");
  EXPECT_TRUE(store->ReadValues(key).empty());
  store->WriteString(key, Ansi("пётр$FIO"), Ansi("Пётр"));
  store->WriteInteger(key, "b", -2);
  store->WriteValue(key, "", RegValue{RegType::ExpandString, std::string("%x%\0", 4)});
  store->WriteValue(key, "bin", RegValue{RegType::Binary, std::string("\0\x01\xFF", 3)});
  store->WriteValue(key, "empty", RegValue{RegType::Binary, ""});
  store->WriteInteger(key, "B", 5);  // rewrites "b" in place

  const auto read = *store->OpenKeyReadOnly("k");
  const std::vector<std::string> names{Ansi("пётр$FIO"), "b", "", "bin", "empty"};
  // Without the names the rest is the same and every name is left empty.
  for (const bool withNames : {true, false}) {
    SCOPED_TRACE(withNames);
    const RegEntries entries = store->ReadValues(read, withNames);
    ASSERT_EQ(entries.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(entries[i].name, withNames ? names[i] : std::string());
      EXPECT_EQ(entries[i].fold, AnsiUpperCase(names[i]));
      const auto single = store->ReadValue(read, names[i]);
      ASSERT_TRUE(single);
      EXPECT_EQ(entries[i].type, single->type);
      EXPECT_EQ(entries[i].data, single->data);
    }
    EXPECT_EQ(entries[1].data, std::string("\x05\0\0\0", 4));
    EXPECT_EQ(entries[3].data, std::string("\0\x01\xFF", 3));
  }
}

// Keys read together give each what reading it alone gives, in the order asked for (a key asked
// for twice, with and without names, too); values of keys not asked for are left out.
TEST_F(StoreTest, KeysReadTogetherGiveWhatEachGivesAlone) {
  const auto a = *store->OpenKey("A");
  const auto b = *store->OpenKey("A\\B");
  const auto c = *store->OpenKey("C");
  const auto empty = *store->OpenKey("D");
  for (int i = 0; i < 30; ++i) {  // interleaved, as another program may have written them
    store->WriteString(i % 3 == 0 ? a : i % 3 == 1 ? b : c, "v" + std::to_string(i), std::string(i, 'x'));
  }
  store->WriteInteger(a, "V0", 1);  // rewrites "v0" in place
  const std::vector<Registry::ValuesToRead> keys{{b, false}, {a, true}, {empty, true}, {b, true}};
  const std::vector<RegEntries> together = store->ReadValuesOfKeys(keys);
  ASSERT_EQ(together.size(), keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) {
    SCOPED_TRACE(k);
    const RegEntries alone = store->ReadValues(keys[k].key, keys[k].withNames);
    ASSERT_EQ(together[k].size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) {
      EXPECT_EQ(together[k][i].name, alone[i].name);
      EXPECT_EQ(together[k][i].fold, alone[i].fold);
      EXPECT_EQ(together[k][i].type, alone[i].type);
      EXPECT_EQ(together[k][i].data, alone[i].data);
    }
  }
  EXPECT_EQ(together[1].size(), 10U);
  EXPECT_EQ(together[1][0].name, "v0");
  EXPECT_EQ(together[1][0].type, RegType::DWord);
  EXPECT_EQ(together[0][9].fold, "V28");
  EXPECT_EQ(together[0][9].name, "");
  EXPECT_TRUE(store->ReadValuesOfKeys({}).empty());
}

// The entries of a pass keep every value whole whatever its size: across the blocks they are
// copied into, for a value larger than any block, and after the entries are moved; what they
// were moved from is empty and usable again.
TEST(RegEntriesTest, KeepEveryValueWholeAcrossBlocksAndMoves) {
  const std::vector<std::size_t> sizes{0, 1, 4095, 4096, 4097, 17, 0};
  // Two values larger than any block, one of them past the first block of slots.
  const std::size_t large[][2] = {{5, 70000}, {1500, (std::size_t{1} << 20) + 3}};
  std::vector<std::string> data;
  RegEntries entries;
  for (std::size_t i = 0; i < 2100; ++i) {  // more than two blocks of slots
    std::size_t size = sizes[i % sizes.size()];
    for (const auto& [index, bytes] : large) size = index == i ? bytes : size;
    std::string bytes(size, static_cast<char>('a' + i % 26));
    if (size > 0) bytes.back() = static_cast<char>(i % 251);
    data.push_back(std::move(bytes));
    const std::string name = "v" + std::to_string(i);
    entries.Add(i % 3 == 0 ? std::string() : name, AnsiUpperCase(name), i % 2 ? RegType::Binary : RegType::String,
                data.back());
  }
  RegEntries moved = std::move(entries);
  EXPECT_EQ(entries.size(), 0u);  // NOLINT(bugprone-use-after-move): a moved-from object is empty
  entries.Add("again", "AGAIN", RegType::String, "x");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].data, "x");
  RegEntries assigned;
  assigned.Add("old", "OLD", RegType::String, "gone");
  assigned = std::move(moved);
  EXPECT_TRUE(moved.empty());  // NOLINT(bugprone-use-after-move)
  ASSERT_EQ(assigned.size(), data.size());
  for (std::size_t i = 0; i < data.size(); ++i) {
    const std::string name = "v" + std::to_string(i);
    const RegEntries::Entry entry = assigned[i];
    ASSERT_EQ(entry.name, i % 3 == 0 ? std::string() : name) << i;
    ASSERT_EQ(entry.fold, AnsiUpperCase(name)) << i;
    ASSERT_EQ(entry.type, i % 2 ? RegType::Binary : RegType::String) << i;
    ASSERT_EQ(entry.data, data[i]) << i;
  }
}

TEST_F(StoreTest, EveryByteOfTheCodePageSurvivesInNamesAndTexts) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const auto key = *store->OpenKey(Ansi("Ключ"));
  store->WriteString(key, all, all);
  EXPECT_EQ(store->ReadString(*store->OpenKeyReadOnly(Ansi("КЛЮЧ")), all), all);
  EXPECT_EQ(store->GetValueNames(key), std::vector<std::string>{all});
  const auto raw = store->ReadValue(key, all);
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->type, RegType::String);
  EXPECT_EQ(raw->data, all + '\0');
}

TEST_F(StoreTest, TypedReadsTakeStringsToTheirFirstZeroAndNameTheValueInErrors) {
  const auto key = *store->OpenKey("K");
  store->WriteValue(key, "expand", RegValue{RegType::ExpandString, std::string("%PATH%\0tail", 11)});
  store->WriteValue(key, "empty", RegValue{RegType::String, ""});
  store->WriteValue(key, "long", RegValue{RegType::Binary, "12345"});
  store->WriteValue(key, "short", RegValue{RegType::String, "12"});
  store->WriteValue(key, "dword", RegValue{RegType::DWord, std::string("\x01\x00\x00\x00", 4)});
  EXPECT_EQ(store->ReadString(key, "expand"), "%PATH%");
  EXPECT_EQ(store->ReadString(key, "empty"), "");
  EXPECT_EQ(store->ReadString(key, "missing"), "");
  EXPECT_EQ(ErrorOf([&] { store->ReadString(key, "dword"); }), "Invalid data type for 'dword'");
  EXPECT_EQ(ErrorOf([&] { store->ReadInteger(key, "long"); }), "Failed to get data for 'long'");
  EXPECT_EQ(ErrorOf([&] { store->ReadInteger(key, "short"); }), "Invalid data type for 'short'");
  EXPECT_EQ(ErrorOf([&] { store->ReadInteger(key, "missing"); }), "Failed to get data for 'missing'");
  EXPECT_FALSE(store->TryReadInteger(key, "missing").has_value());
  EXPECT_EQ(store->ReadInteger(key, "dword"), 1);
  store->WriteInteger(key, "n", -2);
  EXPECT_EQ(store->ReadValue(key, "n")->data, std::string("\xFE\xFF\xFF\xFF", 4));
  EXPECT_EQ(store->ReadInteger(key, "n"), -2);
}

TEST_F(StoreTest, WritingThroughAReadOnlyKeyFails) {
  store->OpenKey("K");
  const auto key = *store->OpenKeyReadOnly("K");
  EXPECT_EQ(ErrorOf([&] { store->WriteString(key, "v", "x"); }), "Failed to set data for 'v'");
}

TEST_F(StoreTest, DeletingAKeyTakesEverythingBelowIt) {
  const auto a = *store->OpenKey("A");
  const auto b = *store->OpenKey("A\\B\\C");
  store->WriteString(a, "v", "1");
  store->WriteString(b, "w", "2");
  const auto other = *store->OpenKey("Other");
  store->WriteString(other, "x", "3");
  EXPECT_TRUE(store->DeleteKey("a"));
  EXPECT_FALSE(store->OpenKeyReadOnly("A"));
  EXPECT_FALSE(store->OpenKeyReadOnly("A\\B"));
  EXPECT_EQ(Names("Other"), std::vector<std::string>{"x"});
  EXPECT_FALSE(store->DeleteKey("A"));
  EXPECT_FALSE(store->DeleteKey(""));  // the root stays
  EXPECT_TRUE(store->OpenKeyReadOnly(""));
}

// A transaction left without Commit puts back everything it changed: values it rewrote, values
// and keys it created, keys it deleted with all below them, in their order.
TEST_F(StoreTest, ATransactionLeftWithoutCommitLeavesNothing) {
  const auto key = *store->OpenKey("K");
  for (const char* name : {"z", "old", "a"}) store->WriteString(key, name, "1");
  store->WriteString(*store->OpenKey("K\\Sub"), "s", "1");
  const auto kept = *store->OpenKey("Kept");
  store->WriteInteger(kept, "n", 1);
  {
    RegistryTransaction transaction(*store);
    store->WriteInteger(kept, "n", 2);
    store->WriteString(kept, "added", "2");
    store->WriteString(*store->OpenKey("New\\Deep"), "v", "2");
    store->DeleteKey("K");
    const auto again = *store->OpenKey("K");
    store->WriteString(again, "new", "2");
    {
      RegistryTransaction inner(*store);
      store->WriteString(again, "inner", "3");
      inner.Commit();
    }
  }
  EXPECT_EQ(Names("K"), (std::vector<std::string>{"z", "old", "a"}));
  EXPECT_EQ(Names("K\\Sub"), std::vector<std::string>{"s"});
  EXPECT_EQ(Names("Kept"), std::vector<std::string>{"n"});
  EXPECT_EQ(store->ReadInteger(*store->OpenKeyReadOnly("Kept"), "n"), 1);
  EXPECT_FALSE(store->OpenKeyReadOnly("New"));
  // The store goes on working: a committed transaction keeps what it wrote.
  {
    RegistryTransaction transaction(*store);
    store->WriteString(*store->OpenKey("K"), "after", "4");
    transaction.Commit();
  }
  EXPECT_EQ(Names("K"), (std::vector<std::string>{"z", "old", "a", "after"}));
}

TEST_F(StoreTest, ANestedRollbackUndoesOnlyTheInnerPart) {
  const auto key = *store->OpenKey("K");
  {
    RegistryTransaction outer(*store);
    store->WriteString(key, "outer", "1");
    {
      RegistryTransaction inner(*store);
      store->WriteString(key, "inner", "2");
      store->WriteString(key, "outer", "changed");
    }
    outer.Commit();
  }
  EXPECT_EQ(Names("K"), std::vector<std::string>{"outer"});
  EXPECT_EQ(store->ReadString(key, "outer"), "1");
}

TEST_F(StoreTest, TheStoreOpenedAgainSeesWhatWasCommitted) {
  {
    RegistryTransaction transaction(*store);
    store->DeleteKey("K");
    store->WriteString(*store->OpenKey("K"), "v", "1");
    transaction.Commit();
  }
  store.reset();
  auto reopened = OpenSystemStore(temp.Root());
  EXPECT_EQ(reopened->ReadString(*reopened->OpenKeyReadOnly("K"), "v"), "1");
}

}  // namespace
