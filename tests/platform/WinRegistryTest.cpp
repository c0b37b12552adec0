// The Windows registry as the store: the bytes it holds, as the server and `reg query` read them,
// the order kept beside it, and its recovery record. Runs under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "TempRoot.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/PlatformServices.h"
#include "platform/windows/WinRegistry.h"
#include "support/ErrorOf.h"

namespace {

// A branch of HKEY_LOCAL_MACHINE of its own for each test, removed at the end.
class WinRegistryTest : public ::testing::Test {
 protected:
  WinRegistryTest() {
    static int counter = 0;
    base = L"Software\\VarnelTests\\" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
    store = std::make_unique<WinRegistry>(std::string(base.begin(), base.end()));
  }
  ~WinRegistryTest() override {
    store.reset();
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, base.c_str());
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, base.c_str());
  }

  // The value as the registry itself holds it: its type and its bytes.
  std::pair<DWORD, std::string> Raw(const std::wstring& key, const std::wstring& name) {
    HKEY handle = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\" + key).c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
    DWORD type = 0;
    BYTE data[256] = {};
    DWORD size = sizeof data;
    EXPECT_EQ(::RegQueryValueExW(handle, name.c_str(), nullptr, &type, data, &size), ERROR_SUCCESS);
    ::RegCloseKey(handle);
    return {type, std::string(reinterpret_cast<char*>(data), size)};
  }

  // Writes a value as another program would, past the store.
  void WriteRaw(const std::wstring& key, const std::wstring& name, const std::wstring& text) {
    HKEY handle = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\" + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    ::RegSetValueExW(handle, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(handle);
  }

  std::wstring base;
  std::unique_ptr<WinRegistry> store;
};

std::string Utf16(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

TEST(WindowsLocale, TheTestsRunWithTheRussianCodePages) {
  EXPECT_EQ(::GetACP(), 1251u);
  EXPECT_EQ(::GetOEMCP(), 866u);
}

// Texts are UTF-16 in the registry, converted by the program's own table: the same bytes whatever
// the machine's ANSI page is.
TEST_F(WinRegistryTest, HoldsTextAsUtf16WithItsZeroAndNumbersAsFourBytes) {
  const auto key = *store->OpenKey(Ansi("Пользователи"));
  store->WriteString(key, Ansi("Пётр$FIO"), Ansi("Пётр №1"));
  store->WriteInteger(key, "n", -2);
  store->WriteValue(key, "b", RegValue{RegType::Binary, std::string("\x00\xFF", 2)});
  EXPECT_EQ(Raw(L"Пользователи", L"Пётр$FIO"), std::make_pair(DWORD{REG_SZ}, Utf16(u"Пётр №1") + std::string(2, '\0')));
  EXPECT_EQ(Raw(L"Пользователи", L"n"), std::make_pair(DWORD{REG_DWORD}, std::string("\xFE\xFF\xFF\xFF", 4)));
  EXPECT_EQ(Raw(L"Пользователи", L"b"), std::make_pair(DWORD{REG_BINARY}, std::string("\x00\xFF", 2)));
}

TEST_F(WinRegistryTest, ValuesOthersCreatedFollowTheStoresOwnInTheRegistrysOrder) {
  const auto key = *store->OpenKey("K");
  store->WriteString(key, "z", "1");
  WriteRaw(L"K", L"b", L"2");
  WriteRaw(L"K", L"a", L"3");
  store->WriteString(key, "y", "4");
  EXPECT_EQ(store->GetValueNames(key), (std::vector<std::string>{"z", "y", "a", "b"}));
}

TEST_F(WinRegistryTest, ATextThatCodePage1251CannotHoldIsNotChangedSilently) {
  WriteRaw(L"K", L"v", L"日本");
  WriteRaw(L"L", L"名", L"x");
  const auto k = *store->OpenKeyReadOnly("K");
  EXPECT_NE(ErrorOf([&] { store->ReadString(k, "v"); }).find(Ansi("кодовой странице 1251")), std::string::npos);
  const auto l = *store->OpenKeyReadOnly("L");
  EXPECT_NE(ErrorOf([&] { store->GetValueNames(l); }).find(Ansi("кодовой странице 1251")), std::string::npos);
}

TEST_F(WinRegistryTest, TheProgramsOwnKeysCannotBeDeletedThroughTheStore) {
  store->WriteString(*store->OpenKey("K"), "v", "1");
  EXPECT_FALSE(store->DeleteKey("Software"));
  EXPECT_FALSE(store->DeleteKey("Software\\Kestrine"));
  EXPECT_FALSE(store->DeleteKey("Software\\Kestrine\\TarvexWebConfig\\ValueOrder"));
}

// A process that dies inside a transaction leaves its journal: the next opening of the store
// undoes what the dead process changed, and nothing of the journal stays.
TEST_F(WinRegistryTest, AJournalLeftByADeadProcessIsUndoneAtTheNextOpening) {
  const auto key = *store->OpenKey("Users");
  for (const char* name : {"b", "a"}) store->WriteString(key, name, "old");
  store->WriteInteger(*store->OpenKey("Kept"), "n", 1);
  // A transaction on a thread that ends inside it, its store never closed: what a dead process
  // leaves, the registry as it was written and the lock abandoned.
  std::thread([&] {
    auto* dying = new WinRegistry(std::string(base.begin(), base.end()));
    dying->BeginTransaction(Registry::Access::Write);
    dying->WriteInteger(*dying->OpenKey("Kept"), "n", 2);
    EXPECT_TRUE(dying->DeleteKey("Users"));
    dying->WriteString(*dying->OpenKey("Users"), "new", "new");
    dying->WriteString(*dying->OpenKey("Created\\Deep"), "x", "new");
  }).join();

  WinRegistry next(std::string(base.begin(), base.end()));
  EXPECT_EQ(next.GetValueNames(*next.OpenKeyReadOnly("Users")), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(next.ReadString(*next.OpenKeyReadOnly("Users"), "a"), "old");
  EXPECT_EQ(next.ReadInteger(*next.OpenKeyReadOnly("Kept"), "n"), 1);
  EXPECT_FALSE(next.OpenKeyReadOnly("Created"));
  EXPECT_FALSE(next.OpenKeyReadOnly("Software\\Kestrine\\TarvexWebConfig\\Journal"));
}

// The copy of a key in the journal spans several pieces; each is read back whole.
TEST_F(WinRegistryTest, AKeyOfManyValuesDeletedByADeadProcessComesBackWholeInItsOrder) {
  constexpr int kValues = 2000;
  std::vector<std::string> names;
  for (int i = kValues - 1; i >= 0; --i) names.push_back(std::string(40, 'v') + std::to_string(100000 + i));
  {
    RegistryTransaction transaction(*store);
    const auto key = *store->OpenKey("Users\\Info");
    for (std::size_t i = 0; i < names.size(); ++i) store->WriteString(key, names[i], std::string(i % 50, 'x'));
    store->WriteInteger(*store->OpenKey("Users"), "top", 1);
    transaction.Commit();
  }
  std::thread([&] {
    auto* dying = new WinRegistry(std::string(base.begin(), base.end()));
    dying->BeginTransaction(Registry::Access::Replace);
    EXPECT_TRUE(dying->DeleteKey("Users"));
    dying->WriteString(*dying->OpenKey("Users\\Info"), "new", "new");
  }).join();

  WinRegistry next(std::string(base.begin(), base.end()));
  const auto values = next.ReadValues(*next.OpenKeyReadOnly("Users\\Info"));
  ASSERT_EQ(values.size(), names.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(values[i].name, names[i]);
    ASSERT_EQ(Registry::StringData(values[i].type, values[i].data, names[i]), std::string(i % 50, 'x'));
  }
  EXPECT_EQ(next.ReadInteger(*next.OpenKeyReadOnly("Users"), "top"), 1);
}

TEST_F(WinRegistryTest, ACommittedTransactionLeavesNoJournal) {
  {
    RegistryTransaction transaction(*store);
    store->DeleteKey("K");
    store->WriteString(*store->OpenKey("K"), "v", "1");
    transaction.Commit();
  }
  EXPECT_FALSE(store->OpenKeyReadOnly("Software\\Kestrine\\TarvexWebConfig\\Journal"));
}

}  // namespace
