/*
 * Keeps a tree of keys and their values in one SQLite database. Lookups go by an upper-cased copy
 * of each name, so letter case does not matter while the stored spelling is kept. The constructor
 * creates the file, checks or builds the schema and only then prepares the statements that the
 * other methods share; a lookup resets its statement before the next use. Transactions may nest:
 * depth_ counts the levels, and the inner ones are savepoints. SQLite errors leave these methods
 * as AppError, or as an empty answer where OpenKey or DeleteKey lacks write access.
 */
#include "SqliteRegistry.h"

#include <sqlite3.h>

#include "common/AppError.h"
#include "common/Cp1251.h"
#include "platform/HostFiles.h"
#include "platform/MachineRoot.h"

namespace {

// A fold is unique among the children of one parent and among the values of one key. AUTOINCREMENT
// makes seq grow with each new value, so sorting by it gives creation order. The root is the row
// without a parent; UNIQUE does not limit such rows, because SQLite treats NULLs as distinct.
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

// Falls back to the raw path bytes when code page 1251 cannot hold the path, so an error message
// can still be built.
std::string DisplayPath(const std::filesystem::path& file) {
  return cp1251::FromUtf8(file.string()).value_or(file.string());
}

// The file, created empty with mode 0600 when it does not exist: it will hold the users'
// enciphered passwords.
void CreateStoreFile(const std::filesystem::path& file) {
  if (const auto failure = CreateOwnerOnlyFile(file)) {
    throw AppError(FormatText(Ansi("Невозможно создать хранилище параметров \"%s\""), DisplayPath(file)) + ". " +
                   *failure);
  }
}

// OpenKey and DeleteKey answer these codes as they answer a read-only store, with nothing or
// false, instead of raising an error.
bool IsNoWriteAccess(int code) {
  return code == SQLITE_READONLY || code == SQLITE_PERM || code == SQLITE_CANTOPEN ||
         code == SQLITE_AUTH;
}

}  // namespace

struct SqliteRegistry::Statements {
  explicit Statements(sqlite::Database& db)
      : findKey(db, "SELECT id FROM registry_key WHERE parent = ?1 AND fold = ?2"),
        insertKey(db, "INSERT INTO registry_key (parent, name, fold) VALUES (?1, ?2, ?3)"),
        valueNames(db, "SELECT name FROM registry_value WHERE key = ?1 ORDER BY seq"),
        readValue(db, "SELECT type, data FROM registry_value WHERE key = ?1 AND fold = ?2"),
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
  // An upsert: overwriting a value changes its type and data only, so it keeps its seq, and with
  // it its place in the list, and the spelling it was first given.
  sqlite::Statement writeValue;
  // The recursive part starts from the given key and adds children level by level, so the values
  // of the whole subtree go at once.
  sqlite::Statement deleteValues;
  sqlite::Statement deleteKeys;
};

// The comma expression creates the file before the database is opened. The open itself does not
// create one, so a new store has its owner-only mode from the start.
SqliteRegistry::SqliteRegistry(const std::filesystem::path& file, std::chrono::milliseconds busyWait)
    : file_(file), db_((CreateStoreFile(file), file), /*create=*/false) {
  // Set before CheckSchema, so that its statements too wait for a lock held by another program.
  sqlite3_busy_timeout(db_.Handle(), static_cast<int>(busyWait.count()));
  try {
    CheckSchema();
    // Preparing a statement fails when its tables do not exist, so this must follow CheckSchema.
    stmt_ = std::make_unique<Statements>(db_);
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
}

SqliteRegistry::~SqliteRegistry() = default;

// Each branch throws. Callers such as OpenKey have no return after this call and depend on that.
void SqliteRegistry::FailStore(const sqlite::Error& error) const {
  const std::string path = DisplayPath(file_);
  switch (error.Code()) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      throw AppError(FormatText(Ansi("Файл \"%s\" повреждён или не является хранилищем параметров"), path));
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw AppError(FormatText(
          Ansi("Хранилище параметров \"%s\" занято другой программой. Повторите попытку позже"), path));
    default:
      throw AppError(FormatText(Ansi("Ошибка хранилища параметров \"%s\": "), path) +
                     cp1251::FromUtf8(error.what()).value_or(error.what()));
  }
}

// A database with no tables counts as new and gets the schema. One that has both registry tables
// is accepted even if it holds others; one that lacks either is refused.
void SqliteRegistry::CheckSchema() {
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
        // Names that begin with "sqlite_" belong to SQLite itself, such as the sqlite_sequence
        // table that AUTOINCREMENT brings, and do not count as foreign.
        hasOthers = true;
      }
    }
  }
  if (!hasKeys && !hasValues && !hasOthers) {
    CreateSchema();
  } else if (!hasKeys || !hasValues) {
    throw AppError(FormatText(Ansi("Файл \"%s\" не является хранилищем параметров: в нём нет таблиц реестра"),
                              DisplayPath(file_)));
  } else {
    auto version = db_.Prepare("PRAGMA user_version");
    version.Step();
    const auto v = version.ColumnInt(0);
    if (v != 0 && v != 1) {
      throw AppError(FormatText(Ansi("Хранилище параметров \"%s\" создано более новой версией программы"),
                                DisplayPath(file_)));
    }
  }
  // Switching to WAL writes to the file, so a read-only connection skips it. FULL syncs the log at
  // each commit, so a committed change survives a power loss.
  if (!db_.IsReadOnly()) {
    db_.Execute("PRAGMA journal_mode = WAL");
    db_.Execute("PRAGMA synchronous = FULL");
  }
  // SQLite keeps this setting per connection, so it is set at each open; the ON DELETE CASCADE
  // clauses have no effect without it.
  db_.Execute("PRAGMA foreign_keys = ON");
  auto root = db_.Prepare("SELECT id FROM registry_key WHERE parent IS NULL ORDER BY id LIMIT 1");
  if (root.Step()) {
    rootId_ = root.ColumnInt(0);
  } else if (!db_.IsReadOnly()) {
    db_.Execute("INSERT INTO registry_key (id, parent, name, fold) VALUES (1, NULL, x'', x'')");
    rootId_ = 1;
  }
}

void SqliteRegistry::CreateSchema() {
  if (db_.IsReadOnly()) {
    throw AppError(FormatText(Ansi("Хранилище параметров \"%s\" пусто, а прав на его создание нет"),
                              DisplayPath(file_)));
  }
  // Takes the write lock before the tables are counted, so that no other program can create them
  // between the count and the creation.
  db_.Execute("BEGIN IMMEDIATE");
  try {
    // Another program may have created the tables while this one waited for the lock.
    auto count = db_.Prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table'");
    count.Step();
    if (count.ColumnInt(0) == 0) db_.Execute(kCreateSchema);
    db_.Execute("COMMIT");
  } catch (...) {
    // Called directly with its result ignored, so that a failed rollback cannot replace the
    // exception being rethrown.
    sqlite3_exec(db_.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Walks down from the root, one lookup per part: the id found for the first part is the parent in
// the search for the second. A path without parts gives the root.
std::optional<std::int64_t> SqliteRegistry::FindKey(std::string_view path) {
  std::int64_t id = rootId_;
  for (const std::string_view part : SplitKeyPath(path)) {
    auto& find = stmt_->findKey;
    find.Bind(1, id).BindBlob(2, AnsiUpperCase(part));
    const bool found = find.Step();
    if (found) id = find.ColumnInt(0);
    // The id is read before the reset, which discards the row. The reset comes before either way
    // out, since a statement left on a row cannot be bound again and keeps a read open.
    find.Reset();
    if (!found) return std::nullopt;
  }
  return id;
}

std::optional<RegKey> SqliteRegistry::OpenKey(std::string_view path) {
  if (db_.IsReadOnly()) return std::nullopt;
  try {
    // One transaction spans the whole path, so its missing keys appear together or not at all.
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
        // The new row becomes the parent of the next part.
        id = db_.LastInsertId();
      }
    }
    transaction.Commit();
    return RegKey{id, true};
  } catch (const sqlite::Error& error) {
    if (IsNoWriteAccess(error.Code())) return std::nullopt;
    FailStore(error);
  }
}

std::optional<RegKey> SqliteRegistry::OpenKeyReadOnly(std::string_view path) {
  try {
    const auto id = FindKey(path);
    if (!id) return std::nullopt;
    // The false flag makes WriteValue refuse this key.
    return RegKey{*id, false};
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
}

bool SqliteRegistry::DeleteKey(std::string_view path) {
  if (db_.IsReadOnly()) return false;
  try {
    const auto id = FindKey(path);
    // The root is never deleted: every path lookup starts from it.
    if (!id || *id == rootId_) return false;
    RegistryTransaction transaction(*this);
    // Values go first, while the key rows that the recursive search walks through still exist.
    stmt_->deleteValues.Bind(1, *id).Run();
    stmt_->deleteKeys.Bind(1, *id).Run();
    transaction.Commit();
    return true;
  } catch (const sqlite::Error& error) {
    if (IsNoWriteAccess(error.Code())) return false;
    FailStore(error);
  }
}

std::vector<std::string> SqliteRegistry::GetValueNames(const RegKey& key) {
  std::vector<std::string> names;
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

std::optional<RegValue> SqliteRegistry::ReadValue(const RegKey& key, std::string_view name) {
  try {
    auto& read = stmt_->readValue;
    read.Bind(1, key.id).BindBlob(2, AnsiUpperCase(name));
    std::optional<RegValue> value;
    if (read.Step()) {
      value = RegValue{static_cast<RegType>(read.ColumnInt(0)), read.ColumnBlob(1)};
    }
    // The value holds its own result by now, so the row can be released.
    read.Reset();
    return value;
  } catch (const sqlite::Error&) {
    throw AppError(FormatText("Failed to get data for '%s'", name));
  }
}

void SqliteRegistry::WriteValue(const RegKey& key, std::string_view name, const RegValue& value) {
  // Refused before the database is touched, even if the store itself is writable.
  if (!key.writable) throw AppError(FormatText("Failed to set data for '%s'", name));
  try {
    stmt_->writeValue.Bind(1, key.id)
        .BindBlob(2, name)
        .BindBlob(3, AnsiUpperCase(name))
        .Bind(4, static_cast<std::int64_t>(value.type))
        .BindBlob(5, value.data)
        .Run();
  } catch (const sqlite::Error&) {
    throw AppError(FormatText("Failed to set data for '%s'", name));
  }
}

void SqliteRegistry::BeginTransaction(Access access) {
  try {
    // IMMEDIATE takes the write lock at once, so a busy store shows here and not halfway through
    // the changes. DEFERRED takes no lock until the first statement needs one. A nested call
    // ignores access, as the outermost one has already chosen.
    const char* outer = access == Access::Write ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED";
    db_.Execute(depth_ == 0 ? outer : "SAVEPOINT nested");
  } catch (const sqlite::Error& error) {
    FailStore(error);
  }
  // Reached only when the statement succeeded, so a failed begin needs no rollback.
  ++depth_;
}

void SqliteRegistry::CommitTransaction() {
  try {
    // At depth 2 RELEASE merges the inner changes into the outer transaction, which can still undo
    // them; at depth 1 COMMIT makes them permanent.
    db_.Execute(depth_ > 1 ? "RELEASE nested" : "COMMIT");
  } catch (const sqlite::Error& error) {
    // This lowers depth_ itself and FailStore then throws, so the decrement below is not applied
    // twice.
    RollbackTransaction();
    FailStore(error);
  }
  --depth_;
}

void SqliteRegistry::RollbackTransaction() {
  if (depth_ == 0) return;
  // ROLLBACK TO undoes the changes but leaves the savepoint in place, so RELEASE must remove it.
  // The levels share one name, and SQLite picks the innermost.
  const char* sql = depth_ > 1 ? "ROLLBACK TO nested; RELEASE nested" : "ROLLBACK";
  sqlite3_exec(db_.Handle(), sql, nullptr, nullptr, nullptr);
  --depth_;
}

std::unique_ptr<SqliteRegistry> OpenMachineStore(const MachineRoot& root, std::chrono::milliseconds busyWait) {
  std::error_code ec;
  // An error here is ignored; if the folder is still missing, creating the store file fails and
  // reports the reason.
  std::filesystem::create_directories(root.Dir(), ec);
  return std::make_unique<SqliteRegistry>(root.StoreFile(), busyWait);
}
