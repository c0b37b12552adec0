// The registry stand-in: one SQLite database per hive, shared with the server and the client
// part, which read the same file. Its schema is an interface with those programs:
//
//   registry_key   (id, parent, name, fold)             the root key has id 1 and parent NULL
//   registry_value (seq, key, name, fold, type, data)   seq is the creation order
//
// `name` keeps the bytes a key or value was created with; `fold` is the name in ANSI capitals
// and is what look-ups compare.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/Registry.h"
#include "platform/posix/Sqlite.h"

class SqliteRegistry final : public Registry {
 public:
  // How long a step waits for another program's lock on the store by default.
  static constexpr std::chrono::milliseconds DefaultBusyWait{3000};

  // Opens the store file, creating it (mode 0600) with its schema when it is new or empty.
  // A file that is not an SQLite database, that has content but no tables, or that holds other
  // tables but not the store's, is refused with AppError and left as it is. So is a file that
  // fails SQLite's check of its pages: the keys' pages are checked here, the values' pages as
  // they are read, and all pages before anything is written to the file (at once when opening
  // it may write: another program's log, or a file not yet in WAL mode). While another program holds the store's lock,
  // a step waits up to `busyWait` for it before it fails as busy. On a disk without room, a store whose log holds
  // nothing is still opened to be read; a write opens it afresh, and fails as a full disk while there is still no room.
  // Before each write the file at the path is compared with the one held (device and inode):
  // one put in its place (a backup moved there) is opened afresh, as a new connection would
  // open it, and the write goes to it; when none is there (deleted or moved away) the write is
  // refused. Nothing is ever written into a file that is no longer at the store's path, and
  // keys opened before another file was opened are refused.
  explicit SqliteRegistry(const std::filesystem::path& file, std::chrono::milliseconds busyWait = DefaultBusyWait);
  ~SqliteRegistry() override;

  std::optional<RegKey> OpenKey(std::string_view path) override;
  std::optional<RegKey> OpenKeyReadOnly(std::string_view path) override;
  bool DeleteKey(std::string_view path) override;
  std::vector<std::string> GetValueNames(const RegKey& key) override;
  RegEntries ReadValues(const RegKey& key, bool withNames = true) override;
  std::vector<RegEntries> ReadValuesOfKeys(std::span<const ValuesToRead> keys) override;
  std::vector<ValueSize> ValueSizes(const RegKey& key) override;
  std::optional<RegValue> ReadValue(const RegKey& key, std::string_view name) override;
  void WriteValue(const RegKey& key, std::string_view name, const RegValue& value) override;
  std::optional<std::string> StoredValueName(const RegKey& key, std::string_view name) override;
  bool CommitsWritesWhole() const override { return true; }
  bool DeleteValue(const RegKey& key, std::string_view name) override;
  void BeginTransaction(Access access) override;
  void CommitTransaction() override;
  void RollbackTransaction() override;

 private:
  struct Statements;

  bool IsIntact(const char* table = nullptr);
  void RequireIntact();
  void RequireIntactBeforeWrite();
  bool IsBlank();
  void CheckSchema(bool foreignLog);
  bool HasStoreColumns();
  void CreateSchema();
  void Accept();
  bool ReopenToReadOnFullDisk();
  void LeaveReadingOnFullDisk();
  enum class Place { Held, Replaced, Gone };
  Place FileAtPath() const;
  void RecordIdentity();
  void FollowReplacedFile(bool mayReopen);
  void TakeConnection(SqliteRegistry& fresh);
  void RequireConnection() const;
  void RequireOpening(const RegKey& key) const;
  [[noreturn]] void FailGone() const;
  void EmptyLog();
  std::optional<std::int64_t> FindKey(std::string_view path);
  [[noreturn]] void FailStore(const sqlite::Error& error) const;
  [[noreturn]] void FailDamaged() const;
  [[noreturn]] void FailDiskFull() const;
  void RestoreForeignKeys();

  std::filesystem::path file_;
  std::chrono::milliseconds busyWait_;
  sqlite::Database db_;
  std::unique_ptr<Statements> stmt_;
  std::int64_t rootId_ = 1;
  int depth_ = 0;
  bool foreignKeysOff_ = false;     // for the Replace transaction under way
  bool pagesChecked_ = false;       // all pages of the file, by RequireIntact
  bool readingOnFullDisk_ = false;  // opened to read only, for want of room on the disk
  bool writing_ = false;            // the outermost transaction under way writes
  // The file held: its device and inode when opened.
  std::uint64_t device_ = 0;
  std::uint64_t inode_ = 0;
  std::uint32_t opening_ = 1;  // counts the files opened, for the keys (RegKey::opening)
};

class MachineRoot;

// The store of HKEY_LOCAL_MACHINE under the machine root, creating the root's folder and the
// store when they do not exist yet.
std::unique_ptr<SqliteRegistry> OpenMachineStore(const MachineRoot& root,
                                                 std::chrono::milliseconds busyWait = SqliteRegistry::DefaultBusyWait);
