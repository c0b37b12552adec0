#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>

#include "TempRoot.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/SqliteRegistry.h"
#include "support/ErrorOf.h"

namespace {

// Runs one statement on the store file with a connection of its own, as another program would.
std::string Query(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string result;
  sqlite3_exec(
      db, sql,
      [](void* out, int columns, char** values, char**) {
        auto& text = *static_cast<std::string*>(out);
        for (int i = 0; i < columns; ++i) text += std::string(values[i] ? values[i] : "NULL") + (i + 1 < columns ? "|" : "\n");
        return 0;
      },
      &result, nullptr);
  sqlite3_close(db);
  return result;
}

class SqliteStoreTest : public ::testing::Test {
 protected:
  TempRoot temp;
  std::unique_ptr<SqliteRegistry> store = OpenMachineStore(temp.Root());
};

TEST_F(SqliteStoreTest, NewStoreHasTheSharedSchemaAndIsPrivate) {
  const auto file = temp.Root().StoreFile();
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Query(file, "PRAGMA user_version"), "1\n");
  EXPECT_EQ(Query(file, "PRAGMA journal_mode"), "wal\n");
  EXPECT_EQ(Query(file, "SELECT id, parent FROM registry_key"), "1|NULL\n");
  EXPECT_EQ(Query(file, "SELECT group_concat(name) FROM pragma_table_info('registry_value')"),
            "seq,key,name,fold,type,data\n");
}

TEST_F(SqliteStoreTest, StoresValuesAsTheRegistryHoldsThem) {
  const auto key = *store->OpenKey("K");
  store->WriteString(key, "s", "abc");
  store->WriteInteger(key, "n", -2);
  EXPECT_EQ(Query(temp.Root().StoreFile(), "SELECT name, type, hex(data) FROM registry_value ORDER BY seq"),
            "s|1|61626300\nn|4|FEFFFFFF\n");
}

TEST_F(SqliteStoreTest, KeepsTheNameAKeyWasCreatedWithAndLooksUpByItsFold) {
  store->OpenKey("Software\\Kestrine\\Varnel\\");
  EXPECT_EQ(Query(temp.Root().StoreFile(), "SELECT hex(name) = hex(fold) FROM registry_key WHERE id > 1 LIMIT 1"), "0\n");
}

TEST_F(SqliteStoreTest, DeletingAKeyLeavesNoRowsBehind) {
  store->WriteString(*store->OpenKey("A"), "v", "1");
  store->WriteString(*store->OpenKey("A\\B\\C"), "w", "2");
  store->WriteString(*store->OpenKey("Other"), "x", "3");
  EXPECT_TRUE(store->DeleteKey("a"));
  EXPECT_EQ(Query(temp.Root().StoreFile(), "SELECT count(*) FROM registry_value"), "1\n");
  EXPECT_EQ(Query(temp.Root().StoreFile(), "SELECT count(*) FROM registry_key"), "2\n");
}

TEST(StoreFile, IsRefusedAndKeptWhenItIsNotAStore) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* messageWords;
  };
  const Case cases[] = {
      {"text file", [](const auto& f) { std::ofstream(f) << "this is not a database at all, only some text"; },
       "повреждён или не является"},
      {"other tables", [](const auto& f) { Query(f, "CREATE TABLE accounts (x)"); }, "нет таблиц реестра"},
  };
  for (const Case& c : cases) {
    TempRoot temp;
    const auto file = temp.Root().StoreFile();
    c.make(file);
    std::ifstream in(file, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string message = ErrorOf([&] { OpenMachineStore(temp.Root()); });
    EXPECT_NE(message.find(Ansi(c.messageWords)), std::string::npos) << c.what << ": " << cp1251::ToUtf8(message);
    std::ifstream again(file, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), before) << c.what;
  }
}

TEST(StoreFile, AcceptsAStoreAnotherProgramCreated) {
  TempRoot temp;
  const auto file = temp.Root().StoreFile();
  Query(file,
        "CREATE TABLE registry_key (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES registry_key(id) ON DELETE "
        "CASCADE, name BLOB NOT NULL, fold BLOB NOT NULL, UNIQUE (parent, fold));"
        "CREATE TABLE registry_value (seq INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES "
        "registry_key(id) ON DELETE CASCADE, name BLOB NOT NULL, fold BLOB NOT NULL, type INTEGER NOT NULL, data "
        "BLOB NOT NULL, UNIQUE (key, fold));"
        "INSERT INTO registry_key VALUES (1, NULL, x'', x''), (2, 1, CAST('Soft' AS BLOB), CAST('SOFT' AS BLOB));"
        "INSERT INTO registry_value (key, name, fold, type, data) VALUES (2, CAST('v' AS BLOB), CAST('V' AS BLOB), 1, x'6F6B00');");
  auto store = OpenMachineStore(temp.Root());
  EXPECT_EQ(store->ReadString(*store->OpenKeyReadOnly("soft"), "V"), "ok");
  EXPECT_EQ(Query(file, "PRAGMA user_version"), "0\n");
}

TEST(StoreFile, ABusyStoreGivesAClearMessage) {
  TempRoot temp;
  auto store = OpenMachineStore(temp.Root(), std::chrono::milliseconds(50));
  sqlite3* other = nullptr;
  sqlite3_open(temp.Root().StoreFile().c_str(), &other);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string message = ErrorOf([&] { RegistryTransaction t(*store); });
  EXPECT_NE(message.find(Ansi("занято другой программой")), std::string::npos) << cp1251::ToUtf8(message);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

}  // namespace
