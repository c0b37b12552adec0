#include "SqliteRegistry.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/MachineRoot.h"
#include "platform/posix/HostFiles.h"

namespace {

constexpr const char* kCreateSchema = R"sql(
CREATE TABLE registry_key (
  id     INTEGER PRIMARY KEY,
  parent INTEGER REFERENCES registry_key(id) ON DELETE CASCADE,
  name   BLOB NOT NULL,
  fold   BLOB NOT NULL,
  UNIQUE (parent, fold)
);
CREATE TABLE registry_value (
  seq    INTEGER PRIMARY KEY AUTOINCREMENT,
  key    INTEGER NOT NULL REFERENCES registry_key(id) ON DELETE CASCADE,
  name   BLOB NOT NULL,
  fold   BLOB NOT NULL,
  type   INTEGER NOT NULL,
  data   BLOB NOT NULL,
  UNIQUE (key, fold)
);
INSERT INTO registry_key (id, parent, name, fold) VALUES (1, NULL, x'', x'');
PRAGMA user_version = 1;
)sql";

std::string DisplayPath(const std::filesystem::path& file) {
  return cp1251::FromUtf8(file.string()).value_or(file.string());
}

[[noreturn]] void CannotOpen(const std::filesystem::path& file, std::string_view why) {
  throw AppError(FormatText(Ansi("Невозможно открыть хранилище параметров \"%s\""), DisplayPath(file)) +
                 std::string(why));
}

// The file, created empty and owner-only when it does not exist: it will hold the users'
// enciphered passwords (SQLite gives its journal files the same mode). An existing one must be a
// regular file: a symbolic link (which another user may have planted to have the store written
// elsewhere), a folder, a FIFO or a device in its place is refused here with the place named,
// before SQLite meets it.
sqlite::Database OpenStoreDatabase(const std::filesystem::path& file) {
  if (const auto failure = CreateOwnerOnlyFile(file)) {
    throw AppError(FormatText(Ansi("Невозможно создать хранилище параметров \"%s\""), DisplayPath(file)) + ". " +
                   *failure);
  }
  if (const auto failure = CheckRegularFile(file)) CannotOpen(file, ": " + *failure);
  try {
    return sqlite::Database(file, /*create=*/false);
  } catch (const sqlite::Error& error) {
    const int system = error.SystemErrno();
    CannotOpen(file, system != 0 ? ": " + SystemErrorText(system) : std::string());
  }
}

constexpr std::uintmax_t kWalHeaderSize = 32;

// No room on the disk (or in the user's quota), whichever call of SQLite met it.
bool IsDiskFull(const sqlite::Error& error) {
  const int code = error.Code();
  return code == SQLITE_FULL || ((code == SQLITE_IOERR || code == SQLITE_CANTOPEN) &&
                                 (error.SystemErrno() == ENOSPC || error.SystemErrno() == EDQUOT));
}

bool IsNoWriteAccess(int code) {
  return code == SQLITE_READONLY || code == SQLITE_PERM || code == SQLITE_CANTOPEN || code == SQLITE_AUTH;
}

}  // namespace

struct SqliteRegistry::Statements {
  explicit Statements(sqlite::Database& db)
      : findKey(db, "SELECT id FROM registry_key WHERE parent = ?1 AND fold = ?2"),
        insertKey(db, "INSERT INTO registry_key (parent, name, fold) VALUES (?1, ?2, ?3)"),
        valueNames(db, "SELECT name FROM registry_value WHERE key = ?1 ORDER BY seq"),
        readValue(db, "SELECT type, data FROM registry_value WHERE key = ?1 AND fold = ?2"),
        valueName(db, "SELECT name FROM registry_value WHERE key = ?1 AND fold = ?2"),
        // length() of a blob reads its size from the record, not its bytes.
        valueSizes(db, "SELECT fold, length(name), length(data) FROM registry_value WHERE key = ?1"),
        deleteValue(db, "DELETE FROM registry_value WHERE key = ?1 AND fold = ?2"),
        // One pass over the table in the order of seq: no sort, no look-up per row. The keys
        // read this way hold nearly all the values of the store.
        readValues(db,
                   "SELECT name, fold, type, data FROM registry_value NOT INDEXED "
                   "WHERE key = ?1 ORDER BY seq"),
        writeValue(db,
                   "INSERT INTO registry_value (key, name, fold, type, data) "
                   "VALUES (?1, ?2, ?3, ?4, ?5) "
                   "ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, data = excluded.data"),
        deleteValues(db,
                     "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
                     "SELECT k.id FROM registry_key k JOIN sub ON k.parent = sub.id) "
                     "DELETE FROM registry_value WHERE key IN sub"),
        deleteKeys(db,
                   "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL "
                   "SELECT k.id FROM registry_key k JOIN sub ON k.parent = sub.id) "
                   "DELETE FROM registry_key WHERE id IN sub") {}

  sqlite::Statement findKey;
  sqlite::Statement insertKey;
  sqlite::Statement valueNames;
  sqlite::Statement readValue;
  sqlite::Statement valueName;
  sqlite::Statement valueSizes;
  sqlite::Statement deleteValue;
  sqlite::Statement readValues;
  sqlite::Statement writeValue;
  sqlite::Statement deleteValues;
  sqlite::Statement deleteKeys;
};

SqliteRegistry::SqliteRegistry(const std::filesystem::path& file, std::chrono::milliseconds busyWait)
    : file_(file), busyWait_(busyWait), db_(OpenStoreDatabase(file)) {
  sqlite3_busy_timeout(db_.Handle(), static_cast<int>(busyWait.count()));
  // Nothing is written to the file before it is accepted. A write-ahead log left by another
  // program is not copied into a file that is then refused, as closing the last connection
  // would do; a log this connection made (empty) goes away with it as usual.
  // A log without frames (its header alone, or nothing: what a process that was ended leaves
  // after reading) holds nothing to copy.
  std::error_code ec;
  const auto logSize = std::filesystem::file_size(file.string() + "-wal", ec);
  const bool foreignLog = !ec && logSize > kWalHeaderSize;
  sqlite3_db_config(db_.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, foreignLog ? 1 : 0, nullptr);
  try {
    CheckSchema(foreignLog);
    Accept();
    stmt_ = std::make_unique<Statements>(db_);
  } catch (const sqlite::Error& error) {
    if (!IsDiskFull(error) || foreignLog || !ReopenToReadOnFullDisk()) FailStore(error);
    RecordIdentity();
    return;
  }
  sqlite3_db_config(db_.Handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  RecordIdentity();
}

// The file at the path now, which SQLite has open (a file put there between the opening and
// this look shows as moved before the first write).
void SqliteRegistry::RecordIdentity() {
  struct stat status {};
  if (::stat(file_.c_str(), &status) != 0) return;
  device_ = static_cast<std::uint64_t>(status.st_dev);
  inode_ = static_cast<std::uint64_t>(status.st_ino);
}

SqliteRegistry::Place SqliteRegistry::FileAtPath() const {
  struct stat status {};
  if (::stat(file_.c_str(), &status) != 0) {
    // Another failure (a folder on the way that may not be searched) is SQLite's to meet.
    return errno == ENOENT || errno == ENOTDIR ? Place::Gone : Place::Held;
  }
  if (static_cast<std::uint64_t>(status.st_dev) != device_ || static_cast<std::uint64_t>(status.st_ino) != inode_) {
    return Place::Replaced;
  }
  return db_.Handle() != nullptr && db_.HasMoved() ? Place::Replaced : Place::Held;
}

void SqliteRegistry::FailGone() const {
  throw AppError(
      FormatText(Ansi("Хранилище параметров \"%s\" удалено или перемещено другой программой; изменения не сохранены"),
                 DisplayPath(file_)));
}

namespace {

[[noreturn]] void FailReplaced(const std::filesystem::path& file) {
  throw AppError(FormatText(Ansi("Хранилище параметров \"%s\" заменено другим файлом; изменения не сохранены. "
                                 "Повторите попытку"),
                            DisplayPath(file)));
}

}  // namespace

// Before a write: the file held must still be the store. A file put in its place is opened
// afresh when no transaction is under way (what the caller read before came from the other
// file: a writer that compares the store's revision finds the change, as after any other
// writer). The old connection goes first and leaves the log files at the path alone: they
// belong to whoever uses the file now there (and closing a second descriptor of them later
// would drop this process's locks on them).
void SqliteRegistry::FollowReplacedFile(bool mayReopen) {
  if (db_.Handle() != nullptr) {
    const Place place = FileAtPath();
    if (place == Place::Held) return;
    if (place == Place::Gone) FailGone();
    if (!mayReopen) FailReplaced(file_);
    stmt_.reset();
    db_.CloseLeavingLog();
  } else if (!mayReopen) {
    FailReplaced(file_);
  } else if (FileAtPath() == Place::Gone) {
    FailGone();
  }
  // Refused (with the reason) when it is no store; this one stays closed until a later write
  // finds one there.
  SqliteRegistry fresh(file_, busyWait_);
  TakeConnection(fresh);
  ++opening_;
}

void SqliteRegistry::TakeConnection(SqliteRegistry& fresh) {
  fresh.stmt_.reset();
  stmt_.reset();
  db_ = std::move(fresh.db_);
  stmt_ = std::make_unique<Statements>(db_);
  rootId_ = fresh.rootId_;
  pagesChecked_ = fresh.pagesChecked_;
  readingOnFullDisk_ = fresh.readingOnFullDisk_;
  device_ = fresh.device_;
  inode_ = fresh.inode_;
}

void SqliteRegistry::RequireConnection() const {
  if (db_.Handle() == nullptr) FailReplaced(file_);
}

// A key from an opening of another file names nothing here.
void SqliteRegistry::RequireOpening(const RegKey& key) const {
  RequireConnection();
  if (key.opening != 0 && key.opening != opening_) FailReplaced(file_);
}

// After a write: the log is copied into the file and emptied when no reader holds an older
// state (nobody is waited for), so that the log at the path holds nothing of this file should
// another file be put in its place while this one is open.
void SqliteRegistry::EmptyLog() {
  if (readingOnFullDisk_ || db_.Handle() == nullptr) return;
  sqlite3_busy_timeout(db_.Handle(), 0);
  sqlite3_wal_checkpoint_v2(db_.Handle(), "main", SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
  sqlite3_busy_timeout(db_.Handle(), static_cast<int>(busyWait_.count()));
}

// Even a reader of a store in WAL mode makes the log's shared index beside the file when no
// other program has it open, and that takes room on the disk. Without room, and with nothing
// in the log (checked before), the file alone holds the store's whole state: it is read as a
// file nobody changes, which needs no index. No other program can write meanwhile either, as a
// writer needs the same room. Whether the store could be opened so.
bool SqliteRegistry::ReopenToReadOnFullDisk() {
  try {
    sqlite::Database reader(file_, sqlite::Database::Unchanging{});
    stmt_.reset();
    db_ = std::move(reader);
    readingOnFullDisk_ = true;
    pagesChecked_ = false;
    CheckSchema(false);
    Accept();
    stmt_ = std::make_unique<Statements>(db_);
    return true;
  } catch (const sqlite::Error&) {
    return false;
  }
}

// Before a write, a store read for want of room is opened afresh, as a new connection would be:
// the write goes on when the disk has room again, and fails as a full disk while it has none.
void SqliteRegistry::LeaveReadingOnFullDisk() {
  if (!readingOnFullDisk_) return;
  if (depth_ > 0) FailDiskFull();
  SqliteRegistry fresh(file_, busyWait_);
  if (fresh.readingOnFullDisk_) FailDiskFull();
  // The reader goes to `fresh`, and with it out of this scope.
  stmt_.reset();
  db_ = std::move(fresh.db_);
  try {
    stmt_ = std::make_unique<Statements>(db_);
  } catch (const sqlite::Error& error) {
    db_ = std::move(fresh.db_);
    stmt_ = std::make_unique<Statements>(db_);
    FailStore(error);
  }
  rootId_ = fresh.rootId_;
  pagesChecked_ = fresh.pagesChecked_;
  readingOnFullDisk_ = false;
  if (fresh.device_ != device_ || fresh.inode_ != inode_) ++opening_;
  device_ = fresh.device_;
  inode_ = fresh.inode_;
}

SqliteRegistry::~SqliteRegistry() = default;

void SqliteRegistry::FailDamaged() const {
  throw AppError(FormatText(Ansi("Хранилище параметров \"%s\" повреждено. Восстановите файл из резервной копии"),
                            DisplayPath(file_)));
}

namespace {

// A failure of the value at hand (its key is gone, it is too large to store), which the
// registry's own message for the value names, as opposed to a failure of the store as a whole
// (held by another program, damaged, out of room, unreadable), which the store's message names.
bool IsValueFailure(const sqlite::Error& error) {
  switch (error.Code()) {
    case SQLITE_CONSTRAINT:
    case SQLITE_TOOBIG:
    case SQLITE_MISMATCH:
    case SQLITE_RANGE: return true;
    default: return false;
  }
}

}  // namespace

void SqliteRegistry::FailDiskFull() const {
  throw AppError(FormatText(Ansi("Нет места на диске для хранилища параметров \"%s\". Освободите место и "
                                 "повторите попытку"),
                            DisplayPath(file_)));
}

void SqliteRegistry::FailStore(const sqlite::Error& error) const {
  const std::string path = DisplayPath(file_);
  // A store read for want of room refuses every write, as the disk would.
  if (readingOnFullDisk_ && error.Code() == SQLITE_READONLY) FailDiskFull();
  if (IsDiskFull(error)) FailDiskFull();
  switch (error.Code()) {
    case SQLITE_NOTADB:
      throw AppError(FormatText(Ansi("Файл \"%s\" повреждён или не является хранилищем параметров"), path));
    case SQLITE_CORRUPT: FailDamaged();
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw AppError(
          FormatText(Ansi("Хранилище параметров \"%s\" занято другой программой. Повторите попытку позже"), path));
    case SQLITE_READONLY:
      throw AppError(FormatText(Ansi("Хранилище параметров \"%s\" доступно только для чтения"), path));
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      throw AppError(FormatText(Ansi("Ошибка ввода-вывода в хранилище параметров \"%s\""), path) +
                     (error.SystemErrno() != 0 ? ": " + SystemErrorText(error.SystemErrno()) : std::string()));
    default:
      throw AppError(FormatText(Ansi("Ошибка хранилища параметров \"%s\" (код SQLite "), path) +
                     std::to_string(error.Code()) + ")");
  }
}

// Whether SQLite finds the pages of the file (or of one table and its indexes) whole. It leaves
// out the comparison of the indexes with their tables, but still reads every page and every row
// of what it checks, which on a large store weighs on the start-up.
bool SqliteRegistry::IsIntact(const char* table) {
  const std::string sql =
      table == nullptr ? "PRAGMA quick_check(1)" : "PRAGMA quick_check(\"" + std::string(table) + "\")";
  auto check = db_.Prepare(sql.c_str());
  return check.Step() && check.ColumnBlob(0) == "ok";
}

// Refuses a file with damaged pages before the first write to it, so damage is never written
// over (nor spread by a write that trusts a damaged page). Once per connection.
//
// Before a write, every page of the file is read only while the file holds free pages: a write
// takes those for its new pages without reading what they hold, so a damaged list of them could
// give it a page in use. Otherwise a write changes only pages it reads first (the leaves and
// branches of its rows, their overflow pages, the first page), and SQLite refuses each that is
// not whole as it reads it, its cells checked too (cell_size_check), so a write of one account
// reads one account's pages, not the whole store.
void SqliteRegistry::RequireIntactBeforeWrite() {
  if (pagesChecked_) return;
  try {
    db_.Execute("PRAGMA cell_size_check = ON");
    auto free = db_.Prepare("PRAGMA freelist_count");
    if (free.Step() && free.ColumnInt(0) == 0) return;
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
  RequireIntact();
}

void SqliteRegistry::RequireIntact() {
  if (pagesChecked_) return;
  bool intact = false;
  try {
    intact = IsIntact();
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
  if (!intact) FailDamaged();
  pagesChecked_ = true;
}

// A database without tables that is more than its first page is a store whose first page was
// damaged, not an empty one: creating the schema there would write over the accounts.
bool SqliteRegistry::IsBlank() {
  auto pages = db_.Prepare("SELECT page_count, page_size FROM pragma_page_count, pragma_page_size");
  if (!pages.Step()) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(file_, ec);
  return !ec && pages.ColumnInt(0) <= 1 && size <= static_cast<std::uintmax_t>(pages.ColumnInt(1));
}

// Reads, and writes nothing unless the file is new or empty: a file refused here is left as it
// was.
void SqliteRegistry::CheckSchema(bool foreignLog) {
  // Opening writes to a file not yet in WAL mode, and closing copies another program's log into
  // the file: every page is checked first. Otherwise reading finds damage in the pages it reads
  // (SQLite refuses a page that is not whole), and the rest waits for the first write.
  {
    auto mode = db_.Prepare("PRAGMA journal_mode");
    if (foreignLog || !mode.Step() || mode.ColumnBlob(0) != "wal") RequireIntact();
  }
  bool hasKeys = false;
  bool hasValues = false;
  bool hasOthers = false;
  {
    auto tables = db_.Prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    while (tables.Step()) {
      const std::string name = tables.ColumnBlob(0);
      if (name == "registry_key") {
        hasKeys = true;
      } else if (name == "registry_value") {
        hasValues = true;
      } else if (name.rfind("sqlite_", 0) != 0) {
        hasOthers = true;
      }
    }
  }
  if (!hasKeys && !hasValues && !hasOthers) {
    if (!IsBlank()) FailDamaged();
    CreateSchema();
    return;
  }
  if (!hasKeys || !hasValues) {
    throw AppError(FormatText(Ansi("Файл \"%s\" не является хранилищем параметров: в нём нет таблиц реестра"),
                              DisplayPath(file_)));
  }
  if (!HasStoreColumns()) {
    throw AppError(
        FormatText(Ansi("Файл \"%s\" не является хранилищем параметров: в его таблицах реестра другие столбцы"),
                   DisplayPath(file_)));
  }
  // The keys are found through their table and its index on every look-up; they are few.
  if (!pagesChecked_ && !IsIntact("registry_key")) FailDamaged();
  auto version = db_.Prepare("PRAGMA user_version");
  version.Step();
  const auto v = version.ColumnInt(0);
  if (v != 0 && v != 1) {
    throw AppError(
        FormatText(Ansi("Хранилище параметров \"%s\" создано более новой версией программы"), DisplayPath(file_)));
  }
}

// Whether the store's two tables have the columns the program reads and writes (more are allowed).
bool SqliteRegistry::HasStoreColumns() {
  auto count = db_.Prepare(
      "SELECT (SELECT count(*) FROM pragma_table_info('registry_key') "
      "        WHERE lower(name) IN ('id', 'parent', 'name', 'fold')) = 4 "
      "   AND (SELECT count(*) FROM pragma_table_info('registry_value') "
      "        WHERE lower(name) IN ('seq', 'key', 'name', 'fold', 'type', 'data')) = 6");
  return count.Step() && count.ColumnInt(0) == 1;
}

// The settings of an accepted store: the write-ahead log that lets the server read while this
// program writes, full syncs, the keys' cascades, and the root key when another program left
// it out.
void SqliteRegistry::Accept() {
  if (!db_.IsReadOnly()) {
    db_.Execute("PRAGMA journal_mode = WAL");
    db_.Execute("PRAGMA synchronous = FULL");
  }
  db_.Execute("PRAGMA foreign_keys = ON");
  auto root = db_.Prepare("SELECT id FROM registry_key WHERE parent IS NULL ORDER BY id LIMIT 1");
  if (root.Step()) {
    rootId_ = root.ColumnInt(0);
  } else if (!db_.IsReadOnly()) {
    RequireIntact();
    db_.Execute("INSERT INTO registry_key (id, parent, name, fold) VALUES (1, NULL, x'', x'')");
    rootId_ = 1;
  }
}

void SqliteRegistry::CreateSchema() {
  if (readingOnFullDisk_) FailDiskFull();
  if (db_.IsReadOnly()) {
    throw AppError(
        FormatText(Ansi("Хранилище параметров \"%s\" пусто, а прав на его создание нет"), DisplayPath(file_)));
  }
  RequireIntact();
  db_.Execute("BEGIN IMMEDIATE");
  try {
    // Another program may have created the tables while this one waited for the lock.
    auto count = db_.Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    count.Step();
    if (count.ColumnInt(0) == 0) {
      if (!IsBlank()) FailDamaged();
      db_.Execute(kCreateSchema);
    }
    db_.Execute("COMMIT");
  } catch (...) {
    sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::optional<std::int64_t> SqliteRegistry::FindKey(std::string_view path) {
  RequireConnection();
  std::int64_t id = rootId_;
  for (const std::string_view part : SplitKeyPath(path)) {
    auto& find = stmt_->findKey;
    find.Bind(1, id).BindBlob(2, AnsiUpperCase(part));
    const bool found = find.Step();
    if (found) id = find.ColumnInt(0);
    find.Reset();
    if (!found) return std::nullopt;
  }
  return id;
}

std::optional<RegKey> SqliteRegistry::OpenKey(std::string_view path) {
  if (db_.IsReadOnly() && !readingOnFullDisk_) return std::nullopt;
  try {
    // An existing key is opened by reading alone: a reader never takes the write lock, so it
    // neither waits for another program's write nor holds one back.
    if (const auto id = FindKey(path)) return RegKey{*id, true, opening_};
    // Only what is missing is created, under the write lock (in the file the write finds).
    RegistryTransaction transaction(*this);
    std::int64_t id = rootId_;
    for (const std::string_view part : SplitKeyPath(path)) {
      const std::string fold = AnsiUpperCase(part);
      auto& find = stmt_->findKey;
      find.Bind(1, id).BindBlob(2, fold);
      const bool found = find.Step();
      const std::int64_t child = found ? find.ColumnInt(0) : 0;
      find.Reset();
      if (found) {
        id = child;
      } else {
        stmt_->insertKey.Bind(1, id).BindBlob(2, part).BindBlob(3, fold).Run();
        id = db_.LastInsertId();
      }
    }
    transaction.Commit();
    return RegKey{id, true, opening_};
  } catch (const sqlite::Error& error) {
    if (IsNoWriteAccess(error.Code()) && !readingOnFullDisk_) return std::nullopt;
    FailStore(error);
  }
}

std::optional<RegKey> SqliteRegistry::OpenKeyReadOnly(std::string_view path) {
  try {
    const auto id = FindKey(path);
    if (!id) return std::nullopt;
    return RegKey{*id, false, opening_};
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
}

bool SqliteRegistry::DeleteKey(std::string_view path) {
  if (db_.IsReadOnly() && !readingOnFullDisk_) return false;
  try {
    // Found under the write lock, in the file the write finds.
    RegistryTransaction transaction(*this);
    const auto id = FindKey(path);
    if (!id || *id == rootId_) return false;
    stmt_->deleteValues.Bind(1, *id).Run();
    stmt_->deleteKeys.Bind(1, *id).Run();
    transaction.Commit();
    return true;
  } catch (const sqlite::Error& error) {
    if (IsNoWriteAccess(error.Code()) && !readingOnFullDisk_) return false;
    FailStore(error);
  }
}

std::vector<std::string> SqliteRegistry::GetValueNames(const RegKey& key) {
  std::vector<std::string> names;
  RequireOpening(key);
  try {
    auto& list = stmt_->valueNames;
    list.Bind(1, key.id);
    while (list.Step()) names.push_back(list.ColumnBlob(0));
    list.Reset();
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
  return names;
}

std::vector<Registry::ValueSize> SqliteRegistry::ValueSizes(const RegKey& key) {
  std::vector<ValueSize> sizes;
  try {
    auto& list = stmt_->valueSizes;
    list.Bind(1, key.id);
    while (list.Step()) {
      sizes.push_back({list.ColumnBlob(0), static_cast<std::uint64_t>(list.ColumnInt(1)),
                       static_cast<std::uint64_t>(list.ColumnInt(2))});
    }
    list.Reset();
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
  return sizes;
}

namespace {

// A pass over the values reads each page of the table once: a page cache that grows to its
// full size on the way would only be memory touched for nothing (and freshly touched memory is
// a large part of the cost of a pass). For the length of the pass the cache keeps a few pages.
class ScanCache {
 public:
  // Inside a write the cache holds the changes not yet written: it is left as it is.
  explicit ScanCache(sqlite::Database& db) : db_(db) {
    if (sqlite3_txn_state(db_.Handle(), nullptr) == SQLITE_TXN_WRITE) return;
    auto size = db_.Prepare("PRAGMA cache_size");
    if (!size.Step()) return;
    previous_ = size.ColumnInt(0);
    db_.Execute("PRAGMA cache_size = 16");
  }
  ~ScanCache() {
    if (!previous_) return;
    const std::string sql = "PRAGMA cache_size = " + std::to_string(*previous_);
    sqlite3_exec(db_.Handle(), sql.c_str(), nullptr, nullptr, nullptr);
  }
  ScanCache(const ScanCache&) = delete;
  ScanCache& operator=(const ScanCache&) = delete;

 private:
  sqlite::Database& db_;
  std::optional<std::int64_t> previous_;
};

}  // namespace

RegEntries SqliteRegistry::ReadValues(const RegKey& key, bool withNames) {
  RegEntries entries;
  RequireOpening(key);
  try {
    const ScanCache cache(db_);
    auto& scan = stmt_->readValues;
    scan.Bind(1, key.id);
    while (scan.Step()) {
      entries.Add(withNames ? scan.ColumnView(0) : std::string_view(), scan.ColumnView(1),
                  static_cast<RegType>(scan.ColumnInt(2)), scan.ColumnView(3));
    }
    scan.Reset();
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
  return entries;
}

std::vector<RegEntries> SqliteRegistry::ReadValuesOfKeys(std::span<const ValuesToRead> keys) {
  if (keys.size() < 2) return Registry::ReadValuesOfKeys(keys);
  std::vector<RegEntries> entries(keys.size());
  for (const ValuesToRead& read : keys) RequireOpening(read.key);
  try {
    // Each row is compared with the few keys asked for; a key asked for twice gets its values twice.
    std::string sql = "SELECT key, name, fold, type, data FROM registry_value NOT INDEXED WHERE key IN (";
    for (std::size_t i = 0; i < keys.size(); ++i) sql += (i == 0 ? "?" : ", ?") + std::to_string(i + 1);
    sql += ") ORDER BY seq";
    const ScanCache cache(db_);
    sqlite::Statement scan(db_, sql.c_str());
    for (std::size_t i = 0; i < keys.size(); ++i) scan.Bind(static_cast<int>(i + 1), keys[i].key.id);
    while (scan.Step()) {
      const std::int64_t key = scan.ColumnInt(0);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].key.id != key) continue;
        entries[i].Add(keys[i].withNames ? scan.ColumnView(1) : std::string_view(), scan.ColumnView(2),
                       static_cast<RegType>(scan.ColumnInt(3)), scan.ColumnView(4));
      }
    }
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
  return entries;
}

std::optional<RegValue> SqliteRegistry::ReadValue(const RegKey& key, std::string_view name) {
  RequireOpening(key);
  try {
    auto& read = stmt_->readValue;
    read.Bind(1, key.id).BindBlob(2, AnsiUpperCase(name));
    std::optional<RegValue> value;
    if (read.Step()) {
      value = RegValue{static_cast<RegType>(read.ColumnInt(0)), read.ColumnBlob(1)};
    }
    read.Reset();
    return value;
  } catch (const sqlite::Error& error) {
    if (!IsValueFailure(error)) FailStore(error);
    throw AppError(FormatText("Failed to get data for '%s'", name));
  }
}

void SqliteRegistry::WriteValue(const RegKey& key, std::string_view name, const RegValue& value) {
  if (!key.writable) throw AppError(FormatText("Failed to set data for '%s'", name));
  if (depth_ == 0) LeaveReadingOnFullDisk();
  if (depth_ == 0) FollowReplacedFile(true);
  RequireOpening(key);
  if (depth_ == 0) RequireIntactBeforeWrite();
  try {
    stmt_->writeValue.Bind(1, key.id)
        .BindBlob(2, name)
        .BindBlob(3, AnsiUpperCase(name))
        .Bind(4, static_cast<std::int64_t>(value.type))
        .BindBlob(5, value.data)
        .Run();
  } catch (const sqlite::Error& error) {
    if (!IsValueFailure(error)) FailStore(error);
    throw AppError(FormatText("Failed to set data for '%s'", name));
  }
}

std::optional<std::string> SqliteRegistry::StoredValueName(const RegKey& key, std::string_view name) {
  RequireOpening(key);
  try {
    auto& find = stmt_->valueName;
    find.Bind(1, key.id).BindBlob(2, AnsiUpperCase(name));
    std::optional<std::string> stored;
    if (find.Step()) stored = find.ColumnBlob(0);
    find.Reset();
    return stored;
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
}

bool SqliteRegistry::DeleteValue(const RegKey& key, std::string_view name) {
  if (!key.writable) throw AppError(FormatText("Failed to delete data for '%s'", name));
  if (depth_ == 0) LeaveReadingOnFullDisk();
  if (depth_ == 0) FollowReplacedFile(true);
  RequireOpening(key);
  if (depth_ == 0) RequireIntactBeforeWrite();
  try {
    stmt_->deleteValue.Bind(1, key.id).BindBlob(2, AnsiUpperCase(name)).Run();
    return sqlite3_changes(db_.Handle()) > 0;
  } catch (const sqlite::Error& error) {
    if (!IsValueFailure(error)) FailStore(error);
    throw AppError(FormatText("Failed to delete data for '%s'", name));
  }
}

void SqliteRegistry::BeginTransaction(Access access) {
  if (access != Access::Read) LeaveReadingOnFullDisk();
  if (access != Access::Read) FollowReplacedFile(depth_ == 0);
  if (depth_ == 0) RequireConnection();
  if (depth_ == 0 && access != Access::Read) RequireIntactBeforeWrite();
  try {
    if (depth_ == 0 && access == Access::Replace) {
      // Every value written belongs to a key the transaction opened, and a deleted key goes
      // with its values and keys explicitly: the foreign keys would only look up, row by row,
      // keys that exist. The setting holds for this connection only and cannot change inside a
      // transaction.
      db_.Execute("PRAGMA foreign_keys = OFF");
      foreignKeysOff_ = true;
    }
    const char* outer = access == Access::Read ? "BEGIN DEFERRED" : "BEGIN IMMEDIATE";
    db_.Execute(depth_ == 0 ? outer : "SAVEPOINT nested");
  } catch (const sqlite::Error& error) {
    RestoreForeignKeys();
    FailStore(error);
  }
  // Whether the outermost transaction writes, by itself or by one inside it.
  if (depth_ == 0 || access != Access::Read) writing_ = access != Access::Read;
  ++depth_;
}

void SqliteRegistry::CommitTransaction() {
  // A file put in the store's place while the transaction ran: what it wrote would not land.
  if (depth_ == 1 && writing_ && FileAtPath() != Place::Held) {
    const bool gone = FileAtPath() == Place::Gone;
    RollbackTransaction();
    if (gone) FailGone();
    FailReplaced(file_);
  }
  try {
    db_.Execute(depth_ > 1 ? "RELEASE nested" : "COMMIT");
  } catch (const sqlite::Error& error) {
    RollbackTransaction();
    FailStore(error);
  }
  --depth_;
  if (depth_ == 0) RestoreForeignKeys();
  if (depth_ == 0 && writing_) EmptyLog();
}

void SqliteRegistry::RollbackTransaction() {
  if (depth_ == 0) return;
  const char* sql = depth_ > 1 ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK";
  sqlite3_exec(db_.Handle(), sql, nullptr, nullptr, nullptr);
  --depth_;
  if (depth_ == 0) RestoreForeignKeys();
}

void SqliteRegistry::RestoreForeignKeys() {
  if (!foreignKeysOff_) return;
  sqlite3_exec(db_.Handle(), "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
  foreignKeysOff_ = false;
}

std::unique_ptr<SqliteRegistry> OpenMachineStore(const MachineRoot& root, std::chrono::milliseconds busyWait) {
  // Owner-only, whatever the umask: a folder others may write would let them replace the store
  // or plant a link in its place. The administrator gives the server's account access. A folder
  // that cannot be made shows when the store cannot be created in it.
  CreateOwnerOnlyFolders(root.Dir());
  return std::make_unique<SqliteRegistry>(root.StoreFile(), busyWait);
}
