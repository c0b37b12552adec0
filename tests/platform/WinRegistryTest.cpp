// The Windows registry as the store: the bytes it holds, as the server and `reg query` read them,
// the order kept beside it, and its recovery record. Runs under Wine.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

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

  // The key's access list in the security descriptor language.
  std::wstring AccessList(const std::wstring& key) {
    HKEY handle = nullptr;
    EXPECT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\" + key).c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
    BYTE descriptor[4096];
    DWORD size = sizeof descriptor;
    EXPECT_EQ(::RegGetKeySecurity(handle, DACL_SECURITY_INFORMATION, descriptor, &size), ERROR_SUCCESS);
    ::RegCloseKey(handle);
    wchar_t* text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr);
    std::wstring list(text != nullptr ? text : L"");
    ::LocalFree(text);
    return list;
  }
  void SetAccessList(const std::wstring& key, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr));
    HKEY handle = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\" + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(::RegSetKeySecurity(handle, DACL_SECURITY_INFORMATION, descriptor), ERROR_SUCCESS);
    ::RegCloseKey(handle);
    ::LocalFree(descriptor);
  }
  // Whether the key's access list lets the well-known group read its values.
  bool GrantsRead(const std::wstring& key, WELL_KNOWN_SID_TYPE group) {
    HKEY handle = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\" + key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
      ADD_FAILURE() << "no key";
      return false;
    }
    BYTE descriptor[4096];
    DWORD size = sizeof descriptor;
    EXPECT_EQ(::RegGetKeySecurity(handle, DACL_SECURITY_INFORMATION, descriptor, &size), ERROR_SUCCESS);
    ::RegCloseKey(handle);
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    ::GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted);
    if (!present || acl == nullptr) return true;  // no access list: everyone may
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    ::CreateWellKnownSid(group, nullptr, sid, &sidSize);
    for (DWORD i = 0; i < acl->AceCount; ++i) {
      ACCESS_ALLOWED_ACE* ace = nullptr;
      if (!::GetAce(acl, i, reinterpret_cast<void**>(&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
      if ((ace->Header.AceFlags & INHERIT_ONLY_ACE) != 0) continue;
      if (!::EqualSid(&ace->SidStart, sid)) continue;
      if ((ace->Mask & (KEY_QUERY_VALUE | GENERIC_READ | GENERIC_ALL)) != 0) return true;
    }
    return false;
  }

  std::wstring base;
  std::unique_ptr<WinRegistry> store;
};

// What a save of the accounts does: both keys replaced in one transaction.
void SaveAccounts(Registry& registry, const std::vector<std::string>& names, const std::string& tag) {
  registry.OpenKey("Software\\Kestrine\\Varnel\\UsersInfo");
  registry.OpenKey("Software\\Kestrine\\Varnel\\Users");
  RegistryTransaction transaction(registry, Registry::Access::Replace);
  ASSERT_TRUE(registry.DeleteKey("Software\\Kestrine\\Varnel\\Users"));
  registry.DeleteKey("Software\\Kestrine\\Varnel\\UsersInfo");
  const auto info = *registry.OpenKey("Software\\Kestrine\\Varnel\\UsersInfo");
  const auto users = *registry.OpenKey("Software\\Kestrine\\Varnel\\Users");
  for (const std::string& name : names) {
    registry.WriteString(users, name, tag);
    registry.WriteString(info, name + "$FIO", tag + " " + name);
    registry.WriteInteger(info, name + "$Type", 2);
  }
  transaction.Commit();
}

std::string Utf16(std::u16string_view text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

TEST(WindowsLocale, TheTestsRunWithTheRussianCodePages) {
  EXPECT_EQ(::GetACP(), 1251u);
  EXPECT_EQ(::GetOEMCP(), 866u);
}

// Texts are UTF-16 in the registry, converted in the machine's ANSI code page (1251 here), as an
// ANSI program's are.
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

// A text the ANSI code page cannot hold is never changed silently; a value name it cannot hold
// is listed by its place, blocks nothing, and goes when the key is written anew.
TEST_F(WinRegistryTest, TextsTheAnsiCodePageCannotHoldAreNeverChangedSilently) {
  WriteRaw(L"K", L"v", L"日本");
  const auto k = *store->OpenKeyReadOnly("K");
  EXPECT_NE(ErrorOf([&] { store->ReadString(k, "v"); }).find(Ansi("кодовой странице ANSI")), std::string::npos);

  WriteRaw(L"L", L"a", L"1");
  WriteRaw(L"L", L"名", L"x");
  const auto l = *store->OpenKeyReadOnly("L");
  EXPECT_EQ(store->GetValueNames(l), (std::vector<std::string>{"a", Ansi("<значение №2>")}));
  const RegEntries entries = store->ReadValues(l);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, Ansi("<значение №2>"));
  EXPECT_EQ(Registry::StringData(entries[1].type, entries[1].data, "x"), "x");
  {
    RegistryTransaction transaction(*store, Registry::Access::Replace);
    ASSERT_TRUE(store->DeleteKey("L"));
    store->WriteString(*store->OpenKey("L"), "b", "2");
    transaction.Commit();
  }
  EXPECT_EQ(store->GetValueNames(*store->OpenKeyReadOnly("L")), (std::vector<std::string>{"b"}));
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

  int signals = 0;
  WinRegistry next(std::string(base.begin(), base.end()), [&] { ++signals; });
  EXPECT_EQ(signals, 1);  // "Kept" had changed where the server reads
  EXPECT_FALSE(next.OpenKeyReadOnly("Users.TarvexWebConfig-new"));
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

// Every save replaces the accounts' keys, which keep the access lists an administrator gave
// them; the settings key keeps its own.
TEST_F(WinRegistryTest, SavesKeepTheKeysAccessLists) {
  SaveAccounts(*store, {"a", "b"}, "1");
  SetAccessList(L"Software\\Kestrine\\Varnel\\Users", L"D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;;KR;;;NS)");
  SetAccessList(L"Software\\Kestrine\\Varnel\\UsersInfo", L"D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;;KR;;;BU)");
  SetAccessList(L"Software\\Kestrine\\Varnel", L"D:P(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)(A;OICI;KR;;;WD)");
  const std::wstring users = AccessList(L"Software\\Kestrine\\Varnel\\Users");
  const std::wstring info = AccessList(L"Software\\Kestrine\\Varnel\\UsersInfo");
  const std::wstring settings = AccessList(L"Software\\Kestrine\\Varnel");
  SaveAccounts(*store, {"b", "c"}, "2");
  store->WriteString(*store->OpenKey("Software\\Kestrine\\Varnel"), "ComputerName", "x");
  EXPECT_EQ(AccessList(L"Software\\Kestrine\\Varnel\\Users"), users);
  EXPECT_EQ(AccessList(L"Software\\Kestrine\\Varnel\\UsersInfo"), info);
  EXPECT_EQ(AccessList(L"Software\\Kestrine\\Varnel"), settings);
  EXPECT_EQ(store->GetValueNames(*store->OpenKeyReadOnly("Software\\Kestrine\\Varnel\\Users")),
            (std::vector<std::string>{"b", "c"}));
}

// On a fresh machine the accounts' enciphered passwords are kept from ordinary users; their
// details and the settings are readable as before.
TEST_F(WinRegistryTest, AFreshMachinesAccountsKeyIsNotReadableByTheUsersGroup) {
  store->WriteString(*store->OpenKey("Software\\Kestrine\\Varnel"), "ComputerName", "x");
  SaveAccounts(*store, {"a"}, "1");
  EXPECT_FALSE(GrantsRead(L"Software\\Kestrine\\Varnel\\Users", WinBuiltinUsersSid));
  EXPECT_FALSE(GrantsRead(L"Software\\Kestrine\\Varnel\\Users", WinWorldSid));
  EXPECT_FALSE(GrantsRead(L"Software\\Kestrine\\Varnel\\Users", WinAuthenticatedUserSid));
  EXPECT_TRUE(GrantsRead(L"Software\\Kestrine\\Varnel\\Users", WinLocalSystemSid));
  // The others as any new key of the machine: what a plain creation gives.
  WriteRaw(L"Software\\Kestrine\\Plain", L"v", L"1");
  EXPECT_EQ(AccessList(L"Software\\Kestrine\\Varnel"), AccessList(L"Software\\Kestrine\\Plain"));
  EXPECT_EQ(AccessList(L"Software\\Kestrine\\Varnel\\UsersInfo"), AccessList(L"Software\\Kestrine\\Plain"));
}

// A process that died after its commit point: the next opening finishes its switch (the new
// accounts with only their own details, no new key left beside them) and tells the server.
TEST_F(WinRegistryTest, ASaveThatReachedItsCommitPointIsFinishedAtTheNextOpening) {
  SaveAccounts(*store, {"a", "b"}, "old");
  store.reset();
  std::thread([&] {
    auto* dying = new WinRegistry(std::string(base.begin(), base.end()));
    dying->BeginTransaction(Registry::Access::Replace);
    EXPECT_TRUE(dying->DeleteKey("Software\\Kestrine\\Varnel\\Users"));
    EXPECT_TRUE(dying->DeleteKey("Software\\Kestrine\\Varnel\\UsersInfo"));
    const auto info = *dying->OpenKey("Software\\Kestrine\\Varnel\\UsersInfo");
    const auto users = *dying->OpenKey("Software\\Kestrine\\Varnel\\Users");
    dying->WriteString(users, "c", "new");
    dying->WriteString(info, "c$FIO", "new c");
    // The values are written before the commit point (a read of a key writes what the
    // transaction holds for it); then the commit point, as the commit writes it, and no further.
    EXPECT_EQ(dying->GetValueNames(users), (std::vector<std::string>{"c"}));
    EXPECT_EQ(dying->GetValueNames(info), (std::vector<std::string>{"c$FIO"}));
    HKEY journal = nullptr;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\Software\\Kestrine\\TarvexWebConfig\\Journal").c_str(), 0,
                              KEY_ALL_ACCESS, &journal),
              ERROR_SUCCESS);
    const DWORD one = 1;
    ::RegSetValueExW(journal, L"State", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    ::RegCloseKey(journal);
  }).join();

  // A reader of the server's kind holds the old keys open across the recovery's switch.
  HKEY heldUsers = nullptr, heldInfo = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\Software\\Kestrine\\Varnel\\Users").c_str(), 0, KEY_READ,
                            &heldUsers),
            ERROR_SUCCESS);
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\Software\\Kestrine\\Varnel\\UsersInfo").c_str(), 0,
                            KEY_READ, &heldInfo),
            ERROR_SUCCESS);
  int signals = 0;
  WinRegistry next(std::string(base.begin(), base.end()), [&] { ++signals; });
  EXPECT_EQ(signals, 1);
  // It reads them to their end: the old accounts, each with its details.
  const auto names = [](HKEY key) {
    std::vector<std::wstring> found;
    for (DWORD i = 0;; ++i) {
      wchar_t name[256];
      DWORD size = 256;
      const LONG rc = ::RegEnumValueW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (rc != ERROR_SUCCESS) {
        if (rc != ERROR_NO_MORE_ITEMS) found.push_back(L"error " + std::to_wstring(rc));
        return found;
      }
      found.emplace_back(name, size);
    }
  };
  EXPECT_EQ(names(heldUsers), (std::vector<std::wstring>{L"a", L"b"}));
  EXPECT_EQ(names(heldInfo).size(), 4u);
  ::RegCloseKey(heldUsers);
  ::RegCloseKey(heldInfo);
  EXPECT_EQ(next.GetValueNames(*next.OpenKeyReadOnly("Software\\Kestrine\\Varnel\\Users")),
            (std::vector<std::string>{"c"}));
  EXPECT_EQ(next.GetValueNames(*next.OpenKeyReadOnly("Software\\Kestrine\\Varnel\\UsersInfo")),
            (std::vector<std::string>{"c$FIO"}));
  EXPECT_FALSE(next.OpenKeyReadOnly("Software\\Kestrine\\Varnel\\Users.TarvexWebConfig-new"));
  // The old keys stay, whole, for a reader that opened them before the switch, until a later
  // switch drops them.
  EXPECT_EQ(next.GetValueNames(*next.OpenKeyReadOnly("Software\\Kestrine\\Varnel\\Users.TarvexWebConfig-old")),
            (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(next.OpenKeyReadOnly("Software\\Kestrine\\Varnel\\UsersInfo.TarvexWebConfig-old"));
  EXPECT_FALSE(next.OpenKeyReadOnly("Software\\Kestrine\\TarvexWebConfig\\Journal"));
}

// The details of the accounts that left stay in the details key for a reader who took the old
// accounts just before the switch; the store's own reads pass over them, and the next save takes
// them away with the old key.
TEST_F(WinRegistryTest, TheDetailsOfAccountsThatLeftStayForLateReadersUntilTheNextSave) {
  SaveAccounts(*store, {"a", "b"}, "old");
  SaveAccounts(*store, {"b", "c"}, "new");
  const std::wstring info = L"Software\\Kestrine\\Varnel\\UsersInfo";
  EXPECT_EQ(Raw(info, L"a$FIO").second, Utf16(u"old a") + std::string(2, '\0'));
  {
    WinRegistry later(std::string(base.begin(), base.end()));
    const auto key = *later.OpenKeyReadOnly("Software\\Kestrine\\Varnel\\UsersInfo");
    EXPECT_EQ(later.GetValueNames(key), (std::vector<std::string>{"b$FIO", "b$Type", "c$FIO", "c$Type"}));
    EXPECT_FALSE(later.ReadValue(key, "a$FIO"));
  }
  SaveAccounts(*store, {"c", "d"}, "newer");
  HKEY handle = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_LOCAL_MACHINE, (base + L"\\" + info).c_str(), 0, KEY_READ, &handle), ERROR_SUCCESS);
  EXPECT_EQ(::RegQueryValueExW(handle, L"a$FIO", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  ::RegCloseKey(handle);
  EXPECT_EQ(Raw(info, L"b$FIO").second, Utf16(u"new b") + std::string(2, '\0'));  // b left now
  EXPECT_EQ(store->GetValueNames(*store->OpenKeyReadOnly("Software\\Kestrine\\Varnel\\UsersInfo")),
            (std::vector<std::string>{"c$FIO", "c$Type", "d$FIO", "d$Type"}));
}

// While a save runs, the keys the server reads hold the old accounts; a rollback leaves nothing
// of the new ones and tells nobody.
TEST_F(WinRegistryTest, ASaveWritesNothingTheServerReadsBeforeItsCommit) {
  SaveAccounts(*store, {"a"}, "old");
  {
    RegistryTransaction transaction(*store, Registry::Access::Replace);
    ASSERT_TRUE(store->DeleteKey("Software\\Kestrine\\Varnel\\Users"));
    store->WriteString(*store->OpenKey("Software\\Kestrine\\Varnel\\Users"), "b", "new");
    EXPECT_EQ(Raw(L"Software\\Kestrine\\Varnel\\Users", L"a").second, Utf16(u"old") + std::string(2, '\0'));
    EXPECT_EQ(store->GetValueNames(*store->OpenKeyReadOnly("Software\\Kestrine\\Varnel\\Users")),
              (std::vector<std::string>{"b"}));
  }
  EXPECT_EQ(store->GetValueNames(*store->OpenKeyReadOnly("Software\\Kestrine\\Varnel\\Users")),
            (std::vector<std::string>{"a"}));
  EXPECT_FALSE(store->OpenKeyReadOnly("Software\\Kestrine\\Varnel\\Users.TarvexWebConfig-new"));
}

// A transaction holds the values of the keys it writes anew until its commit, and writes the
// details key's in the order of their names: what it reads back before, and what the store
// lists after, is what was written last, in the order written.
TEST_F(WinRegistryTest, ValuesHeldUntilTheCommitAreReadBackAsWrittenLast) {
  SaveAccounts(*store, {"m", "a"}, "old");
  {
    RegistryTransaction transaction(*store, Registry::Access::Replace);
    ASSERT_TRUE(store->DeleteKey("Software\\Kestrine\\Varnel\\Users"));
    ASSERT_TRUE(store->DeleteKey("Software\\Kestrine\\Varnel\\UsersInfo"));
    const auto info = *store->OpenKey("Software\\Kestrine\\Varnel\\UsersInfo");
    const auto users = *store->OpenKey("Software\\Kestrine\\Varnel\\Users");
    for (const char* name : {"z", "c", "b"}) {
      store->WriteString(users, name, "1");
      store->WriteString(info, std::string(name) + "$FIO", "1");
    }
    store->WriteString(users, "c", "2");
    EXPECT_EQ(store->ReadString(users, "c"), "2");
    store->WriteString(users, "c", "3");  // after the values were written for the read
    store->WriteString(info, "b$FIO", "2");
    transaction.Commit();
  }
  WinRegistry next(std::string(base.begin(), base.end()));
  const auto users = *next.OpenKeyReadOnly("Software\\Kestrine\\Varnel\\Users");
  const auto info = *next.OpenKeyReadOnly("Software\\Kestrine\\Varnel\\UsersInfo");
  EXPECT_EQ(next.GetValueNames(users), (std::vector<std::string>{"z", "c", "b"}));
  EXPECT_EQ(next.ReadString(users, "c"), "3");
  EXPECT_EQ(next.GetValueNames(info), (std::vector<std::string>{"z$FIO", "c$FIO", "b$FIO"}));
  EXPECT_EQ(next.ReadString(info, "b$FIO"), "2");
  // The details of the accounts that left are in the key for late readers.
  EXPECT_EQ(Raw(L"Software\\Kestrine\\Varnel\\UsersInfo", L"m$FIO").second, Utf16(u"old m") + std::string(2, '\0'));
}

}  // namespace
