/*
 * Drives the SQLite store through its registry calls and then judges it from outside, by the rows,
 * bytes, modes and directory entries it leaves on disk. Query looks at the same file through a
 * separate connection, and it also builds the foreign or hand-made files that OpenMachineStore
 * must refuse or accept. Failures are provoked by a second connection holding a lock, a dropped
 * table, a full tmpfs, odd file types and overwritten bytes. ErrorOf turns what is thrown into
 * text, which is compared with the expected message. Tests that need the finished file close the
 * store first, because recent writes may still be in the write-ahead log.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "TempRoot.h"
#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/posix/SqliteRegistry.h"
#include "support/ErrorOf.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Uses lstat, so a symbolic link gives its own mode and not its target's. A missing file gives 0,
// which cannot pass for the 0600 or 0700 the tests expect.
unsigned ModeOf(const fs::path& place) {
  struct stat st {};
  return ::lstat(place.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A set compares equal whatever order the directory is listed in, so a difference means that a
// file appeared or vanished.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// Runs one statement on the store file with a connection of its own, as another program would.
std::string Query(const std::filesystem::path& file, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  std::string result;
  // Runs all statements in the text and appends each row as one line, with columns parted by a
  // bar, so a root row reads "1|NULL". Errors are not reported: a failing statement just adds no
  // rows, and the caller's comparison has to notice.
  sqlite3_exec(
      db, sql,
      [](void* out, int columns, char** values, char**) {
        auto& text = *static_cast<std::string*>(out);
        for (int i = 0; i < columns; ++i)
          text += std::string(values[i] ? values[i] : "NULL") + (i + 1 < columns ? "|" : "\n");
        return 0;
      },
      &result, nullptr);
  // If this was the last connection to a database in write-ahead mode, closing it normally copies
  // the log into the main file and removes the log.
  sqlite3_close(db);
  return result;
}

class SqliteStoreTest : public ::testing::Test {
 protected:
  TempRoot temp;
  // Declared after temp because it is built from it; members are destroyed in reverse, so the
  // store closes before its directory's owner goes.
  std::unique_ptr<SqliteRegistry> store = OpenMachineStore(temp.Root());
};

TEST_F(SqliteStoreTest, NewStoreHasTheSharedSchemaAndIsPrivate) {
  const auto file = temp.Root().StoreFile();
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Query(file, "PRAGMA user_version"), "1\n");
  EXPECT_EQ(Query(file, "PRAGMA journal_mode"), "wal\n");
  // A new store already holds one row, the root key, which is the only one without a parent.
  EXPECT_EQ(Query(file, "SELECT id, parent FROM registry_key"), "1|NULL\n");
  EXPECT_EQ(Query(file, "SELECT group_concat(name) FROM pragma_table_info('registry_value')"),
            "seq,key,name,fold,type,data\n");
}

TEST_F(SqliteStoreTest, StoresValuesAsTheRegistryHoldsThem) {
  const auto key = *store->OpenKey("K");
  store->WriteString(key, "s", "abc");
  store->WriteInteger(key, "n", -2);
  // The string keeps its final zero, so "abc" becomes 61626300. The integer is four bytes of two's
  // complement, lowest first, so -2 becomes FEFFFFFF.
  EXPECT_EQ(Query(temp.Root().StoreFile(), "SELECT name, type, hex(data) FROM registry_value ORDER BY seq"),
            "s|1|61626300\nn|4|FEFFFFFF\n");
}

TEST_F(SqliteStoreTest, KeepsTheNameAKeyWasCreatedWithAndLooksUpByItsFold) {
  store->OpenKey("Software\\Kestrine\\Varnel\\");
  // Condition id > 1 skips the root. The 0 means that name and fold differ: the spelling given at
  // creation is kept beside the form used for look-up.
  EXPECT_EQ(Query(temp.Root().StoreFile(), "SELECT hex(name) = hex(fold) FROM registry_key WHERE id > 1 LIMIT 1"),
            "0\n");
}

TEST_F(SqliteStoreTest, DeletingAKeyLeavesNoRowsBehind) {
  store->WriteString(*store->OpenKey("A"), "v", "1");
  store->WriteString(*store->OpenKey("A\\B\\C"), "w", "2");
  store->WriteString(*store->OpenKey("Other"), "x", "3");
  // The lower-case path must find "A" and take B and C with it. What stays is the root and
  // "Other", hence two keys, and the single value "x".
  EXPECT_TRUE(store->DeleteKey("a"));
  EXPECT_EQ(Query(temp.Root().StoreFile(), "SELECT count(*) FROM registry_value"), "1\n");
  EXPECT_EQ(Query(temp.Root().StoreFile(), "SELECT count(*) FROM registry_key"), "2\n");
}

constexpr const char* kStoreTables =
    "CREATE TABLE registry_key (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES registry_key(id) ON DELETE "
    "CASCADE, name BLOB NOT NULL, fold BLOB NOT NULL, UNIQUE (parent, fold));"
    "CREATE TABLE registry_value (seq INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL REFERENCES "
    "registry_key(id) ON DELETE CASCADE, name BLOB NOT NULL, fold BLOB NOT NULL, type INTEGER NOT NULL, data "
    "BLOB NOT NULL, UNIQUE (key, fold));";

// A refused file is left byte for byte as it was, journal mode included, and SQLite's side files
// do not stay behind it.
TEST(StoreFile, IsRefusedAndKeptWhenItIsNotAStore) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* messageWords;
  };
  // The table names match and the columns do not, so a check by name alone would accept this file.
  const auto foreignColumns = [](const auto& f) {
    Query(f,
          "CREATE TABLE registry_key (path TEXT, value TEXT); CREATE TABLE registry_value (x);"
          "INSERT INTO registry_key VALUES ('Software', 'kept')");
  };
  const Case cases[] = {
      {"text file", [](const auto& f) { std::ofstream(f) << "this is not a database at all, only some text"; },
       "повреждён или не является"},
      {"other tables", [](const auto& f) { Query(f, "CREATE TABLE accounts (x)"); }, "нет таблиц реестра"},
      {"the store's tables with other columns, rollback journal", foreignColumns, "другие столбцы"},
      {"the store's tables with other columns, write-ahead log",
       [&](const auto& f) {
         foreignColumns(f);
         // The mode is recorded in the file itself and outlives this connection, so the byte
         // comparison below would show a change back.
         Query(f, "PRAGMA journal_mode = WAL");
       },
       "другие столбцы"},
      {"the store's tables with other columns, in another program's log not yet copied in",
       [&](const auto& f) {
         sqlite3* db = nullptr;
         sqlite3_open(f.c_str(), &db);
         sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
         // Without this setting the close would copy the log into the main file. With it the
         // tables stay in the log alone, and the expected message can be reached only by reading
         // that log.
         sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
         sqlite3_exec(db, "CREATE TABLE registry_key (path TEXT); CREATE TABLE registry_value (x)", nullptr, nullptr,
                      nullptr);
         sqlite3_close(db);
       },
       "другие столбцы"},
      {"a newer version",
       [](const auto& f) { Query(f, (std::string(kStoreTables) + "PRAGMA user_version = 2").c_str()); },
       "более новой версией"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot temp;
    const auto file = temp.Root().StoreFile();
    c.make(file);
    const std::string before = ReadBytes(file);
    // Taken after the file is made, so a log left there by the other program belongs to what must
    // remain.
    const auto entries = Entries(temp.Dir());
    const std::string message = ErrorOf([&] { OpenMachineStore(temp.Root()); });
    // Messages are in code page 1251: the expected words are converted before the search, and the
    // message is turned back to UTF-8 for the failure output.
    EXPECT_NE(message.find(Ansi(c.messageWords)), std::string::npos) << cp1251::ToUtf8(message);
    EXPECT_TRUE(ReadBytes(file) == before) << "the refused file was written to";
    EXPECT_EQ(Entries(temp.Dir()), entries);
  }
}

TEST(StoreFile, AcceptsAStoreAnotherProgramCreated) {
  TempRoot temp;
  const auto file = temp.Root().StoreFile();
  // Key 2 is "Soft" under the root, and its value "v" holds 6F 6B 00, which is "ok" with its final
  // zero. The reads below use the other letter case, so they succeed only through the fold
  // columns.
  Query(file,
        (std::string(kStoreTables) +
         "INSERT INTO registry_key VALUES (1, NULL, x'', x''), (2, 1, CAST('Soft' AS BLOB), CAST('SOFT' AS BLOB));"
         "INSERT INTO registry_value (key, name, fold, type, data) VALUES (2, CAST('v' AS BLOB), CAST('V' AS BLOB), 1, "
         "x'6F6B00');")
            .c_str());
  auto store = OpenMachineStore(temp.Root());
  EXPECT_EQ(store->ReadString(*store->OpenKeyReadOnly("soft"), "V"), "ok");
  // Version 0 is accepted, and opening does not raise it.
  EXPECT_EQ(Query(file, "PRAGMA user_version"), "0\n");
}

TEST(StoreFile, ABusyStoreGivesAClearMessage) {
  TempRoot temp;
  auto store = OpenMachineStore(temp.Root(), std::chrono::milliseconds(50));
  sqlite3* other = nullptr;
  sqlite3_open(temp.Root().StoreFile().c_str(), &other);
  // BEGIN IMMEDIATE takes the write lock at once, without changing anything, and holds it until
  // the ROLLBACK.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  // Nothing is written in the transaction: its constructor must already meet the lock and throw.
  const std::string message = ErrorOf([&] { RegistryTransaction t(*store); });
  EXPECT_NE(message.find(Ansi("занято другой программой")), std::string::npos) << cp1251::ToUtf8(message);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

// Reads and writes of single values meet a store held by another program with the store's own
// message, as opening and transactions do, not with the value's.
TEST(StoreFile, ABusyStoreGivesTheStoresMessageToValueReadsAndWrites) {
  TempRoot temp;
  auto store = OpenMachineStore(temp.Root(), std::chrono::milliseconds(50));
  // Opened before the other connection takes the lock, because creating a key is itself a write.
  const auto key = *store->OpenKey("Soft");
  sqlite3* other = nullptr;
  sqlite3_open(temp.Root().StoreFile().c_str(), &other);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const std::string message = ErrorOf([&] { store->WriteString(key, "v", "x"); });
  EXPECT_NE(message.find(Ansi("занято другой программой")), std::string::npos) << cp1251::ToUtf8(message);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

// Any failure of SQLite that is not the value's own (here: another program dropped the values'
// table) gives every operation the store's message, never the value's or SQLite's English one.
TEST(StoreFile, AFailureOfTheStoreGivesEveryOperationTheStoresMessage) {
  TempRoot temp;
  auto store = OpenMachineStore(temp.Root());
  const auto key = *store->OpenKey("Soft");
  store->WriteString(key, "v", "x");
  // The keys' table stays, so the key opened above still has its row and the failures come from
  // the values' table.
  Query(temp.Root().StoreFile(), "DROP TABLE registry_value");
  const std::vector<std::pair<const char*, std::function<void()>>> operations = {
      {"ReadValue", [&] { store->ReadValue(key, "v"); }},
      {"WriteValue", [&] { store->WriteString(key, "v", "y"); }},
      {"DeleteValue", [&] { store->DeleteValue(key, "v"); }},
      {"GetValueNames", [&] { store->GetValueNames(key); }},
      {"ReadValues", [&] { store->ReadValues(key); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    const std::string message = ErrorOf(operation);
    // Searching backwards from position 0 can match only at the start, so this requires the
    // message to begin with these words and the store's path.
    EXPECT_EQ(message.rfind(Ansi("Ошибка хранилища параметров \"") + temp.Root().StoreFile().string() + "\"", 0), 0u)
        << cp1251::ToUtf8(message);
  }
}

// A small file system of the test's own, filled up on demand (needs root).
class FullDiskTest : public ::testing::Test {
 protected:
  // Skipping here keeps the test body from running, so Fill is not reached unless the small file
  // system is in place. TearDown still runs after a skip, hence the mounted flag.
  void SetUp() override {
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    }
    mounted = true;
  }
  void TearDown() override {
    // MNT_DETACH takes the mount out of the tree even if something on it is still in use.
    if (mounted) ::umount2(disk.c_str(), MNT_DETACH);
  }
  // Writes until the file system refuses a block. Each block is flushed, as otherwise the stream's
  // buffer could hide the failure. The loop has no other limit, so it must run on the small mount.
  void Fill() {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
  }
  void Free() { fs::remove(disk / "filler"); }
  std::string DiskFullMessage() const {
    return Ansi("Нет места на диске для хранилища параметров \"") + root.StoreFile().string() + "\"";
  }

  TempRoot temp;
  // The order of these members matters: disk is built from temp, and root from disk.
  fs::path disk = temp.Dir() / "disk";
  MachineRoot root{disk};
  bool mounted = false;
};

// A store on a disk with no room left says so, in the program's words, and keeps what it held.
TEST_F(FullDiskTest, AWriteSaysTheDiskIsFullAndLeavesTheStoreAsItWas) {
  auto store = OpenMachineStore(root);
  const auto key = *store->OpenKey("Software\\Kestrine\\Varnel\\Users");
  store->WriteString(key, "kept", "yes");
  Fill();
  const std::string message = ErrorOf([&] {
    RegistryTransaction transaction(*store);
    // The values come to 100 × 4000 = 400,000 bytes, more than the whole 262,144-byte file system.
    // The exception skips Commit, so the transaction is rolled back as it leaves the scope.
    for (int i = 0; i < 100; ++i) store->WriteString(key, "user" + std::to_string(i), std::string(4000, 'p'));
    transaction.Commit();
  });
  EXPECT_EQ(message.rfind(DiskFullMessage(), 0), 0u) << cp1251::ToUtf8(message);
  Free();
  EXPECT_EQ(store->ReadString(*store->OpenKeyReadOnly("Software\\Kestrine\\Varnel\\Users"), "kept"), "yes");
  // The first value of the batch may well have been written before space ran out, so its absence
  // shows that the batch was undone as a whole.
  EXPECT_FALSE(store->ReadValue(key, "user0"));
}

// Opened afresh on a full disk, where SQLite has no room for the shared index of its write-ahead
// log, the store still reads; whatever would write says that the disk is full until there is
// room again.
TEST_F(FullDiskTest, AStoreOpenedOnAFullDiskReadsAndRefusesWritesAsAFullDisk) {
  {
    auto store = OpenMachineStore(root);
    store->WriteString(*store->OpenKey("Software\\Kestrine\\Varnel\\Users"), "kept", "yes");
  }
  // The last connection took its log and index away with it: a new one must make them again.
  ASSERT_FALSE(fs::exists(disk / "HKLM.sqlite-shm"));
  Fill();
  std::unique_ptr<SqliteRegistry> store;
  const std::string opening = ErrorOf([&] { store = OpenMachineStore(root); });
  ASSERT_EQ(opening, "") << cp1251::ToUtf8(opening);
  const auto key = store->OpenKeyReadOnly("Software\\Kestrine\\Varnel\\Users");
  ASSERT_TRUE(key);
  EXPECT_EQ(store->ReadString(*key, "kept"), "yes");
  EXPECT_EQ(store->GetValueNames(*key), std::vector<std::string>{"kept"});

  // The key exists, so opening it for writing has nothing to create and must succeed even now; the
  // "NewKey" entry below covers the other case.
  const auto writable = store->OpenKey("Software\\Kestrine\\Varnel\\Users");
  ASSERT_TRUE(writable);
  const std::vector<std::pair<const char*, std::function<void()>>> writes = {
      {"WriteValue", [&] { store->WriteString(*writable, "new", "x"); }},
      {"DeleteValue", [&] { store->DeleteValue(*writable, "kept"); }},
      {"NewKey", [&] { store->OpenKey("Software\\Kestrine\\Varnel\\Other"); }},
      {"DeleteKey", [&] { store->DeleteKey("Software\\Kestrine\\Varnel\\Users"); }},
      {"Transaction", [&] { RegistryTransaction transaction(*store, Registry::Access::Write); }},
  };
  for (const auto& [name, write] : writes) {
    SCOPED_TRACE(name);
    const std::string message = ErrorOf(write);
    EXPECT_EQ(message.rfind(DiskFullMessage(), 0), 0u) << cp1251::ToUtf8(message);
  }
  // Once there is room again, the same store writes.
  Free();
  store->WriteString(*writable, "new", "x");
  // A second store object reads the value, which shows that it was committed and is visible
  // outside the first connection.
  EXPECT_EQ(OpenMachineStore(root)->ReadString(*key, "new"), "x");
}

// A new store cannot be made on a full disk: it says so, not that the store is empty.
TEST_F(FullDiskTest, ANewStoreOnAFullDiskSaysTheDiskIsFull) {
  Fill();
  const std::string message = ErrorOf([&] { OpenMachineStore(root); });
  EXPECT_EQ(message.rfind(DiskFullMessage(), 0), 0u) << cp1251::ToUtf8(message);
}

TEST(StoreFile, InAPlaceThatCannotBeOpenedGivesTheProgramsOwnMessageWithThePlace) {
  struct Case {
    const char* what;
    std::function<void(const fs::path& file, const fs::path& dir)> make;
  };
  const Case cases[] = {
      {"folder", [](const fs::path& file, const fs::path&) { fs::create_directory(file); }},
      {"FIFO", [](const fs::path& file, const fs::path&) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
      {"dangling symbolic link",
       [](const fs::path& file, const fs::path& dir) { fs::create_symlink(dir / "gone", file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot temp;
    const auto file = temp.Root().StoreFile();
    c.make(file, temp.Dir());
    const std::string message = ErrorOf([&] { OpenMachineStore(temp.Root()); });
    EXPECT_EQ(message.rfind(Ansi("Невозможно открыть хранилище параметров \"") + file.string() + "\"", 0), 0u)
        << cp1251::ToUtf8(message);
    EXPECT_EQ(message.find("unable to open"), std::string::npos) << message;
    // Creating a file through the dangling link would make its target "gone", so the refusal must
    // come before any such creation.
    EXPECT_FALSE(fs::exists(fs::path(temp.Dir()) / "gone"));
  }
}

TEST(StoreFile, ANewMachineRootAndItsStoreArePrivateWhateverTheUmask) {
  // Mask 0277 also removes the owner's write bit: a directory asked for as 0700 would come out as
  // 0500, and a file asked for as 0600 as 0400. The expected modes therefore cannot depend on the
  // creation call alone.
  for (const mode_t mask : {0000, 0022, 0277}) {
    SCOPED_TRACE(mask);
    TempRoot temp;
    // Neither "var" nor "varnel" exists yet, so both levels have to be created, and both are
    // checked below.
    const MachineRoot root(temp.Dir() / "var" / "varnel");
    // The mask belongs to the whole process. ErrorOf catches a failure of the store, so the old
    // mask is restored before the results are checked.
    const mode_t before = ::umask(mask);
    const std::string message = ErrorOf([&] {
      auto store = OpenMachineStore(root);
      store->WriteString(*store->OpenKey("K"), "v", "x");
      // The write-ahead log and its index exist while the store is open.
      EXPECT_EQ(ModeOf(root.Dir() / "HKLM.sqlite-wal"), 0600u);
      EXPECT_EQ(ModeOf(root.Dir() / "HKLM.sqlite-shm"), 0600u);
    });
    ::umask(before);
    EXPECT_EQ(message, "");
    EXPECT_EQ(ModeOf(temp.Dir() / "var"), 0700u);
    EXPECT_EQ(ModeOf(root.Dir()), 0700u);
    EXPECT_EQ(ModeOf(root.StoreFile()), 0600u);
  }
}

TEST(StoreFile, ASymbolicLinkInTheStoresPlaceIsNotFollowed) {
  TempRoot temp;
  TempRoot elsewhere;
  const auto target = elsewhere.Root().StoreFile();
  // The target is a valid store, so the link itself is the only ground for refusal. The temporary
  // store closes at the end of this statement, before the bytes are read.
  OpenMachineStore(elsewhere.Root());
  const std::string before = ReadBytes(target);
  fs::create_symlink(target, temp.Root().StoreFile());
  const std::string message = ErrorOf([&] { OpenMachineStore(temp.Root())->OpenKey("Planted"); });
  EXPECT_NE(message.find(Ansi("символическая ссылка")), std::string::npos) << cp1251::ToUtf8(message);
  EXPECT_EQ(ReadBytes(target), before);
  EXPECT_EQ(Query(target, "SELECT count(*) FROM registry_key"), "1\n");
}

// A store with accounts whose first page was damaged shows no tables to SQLite: it must never
// be taken for a new, empty store and created over.
TEST(StoreFile, ADamagedStoreIsRefusedAndLeftByteForByte) {
  struct Case {
    const char* what;
    std::size_t offset;  // of the bytes overwritten in the file
    std::string bytes;
  };
  const Case cases[] = {
      // The first page's cell count: the schema's rows are hidden, the other pages unused.
      {"cell count zeroed", 103, std::string(2, '\0')},
      // The first page's header blank and the database one page long: every check of the pages
      // passes, but the file is longer than the one page it claims.
      {"blank first page", 101, std::string("\0\0\0\0\x10\0\0", 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempRoot temp;
    const auto file = temp.Root().StoreFile();
    {
      auto store = OpenMachineStore(temp.Root());
      const auto key = *store->OpenKey("Software\\Kestrine\\Varnel\\Users");
      // Enough values to spread over several pages; the size check below makes sure that there is
      // data beyond the first.
      for (int i = 0; i < 200; ++i) store->WriteString(key, "user" + std::to_string(i), std::string(40, 'p'));
    }
    std::string damaged = ReadBytes(file);
    ASSERT_GT(damaged.size(), 4096u);
    damaged.replace(c.offset, c.bytes.size(), c.bytes);
    // The count is stored highest byte first, so these four bytes mean one page. It is changed in
    // the second case only.
    if (c.offset == 101) damaged.replace(28, 4, std::string("\0\0\0\x01", 4));  // the page count
    // The unnamed stream is closed at the end of this statement, so the damaged bytes are in the
    // file before the store is opened.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;

    const std::string message = ErrorOf([&] { OpenMachineStore(temp.Root()); });
    EXPECT_EQ(message.rfind(Ansi("Хранилище параметров \"") + file.string() + Ansi("\" повреждено"), 0), 0u)
        << cp1251::ToUtf8(message);
    EXPECT_TRUE(ReadBytes(file) == damaged) << "the damaged store was written to";
  }
}

}  // namespace
