/*
 * Wraps an SQLite connection and its prepared statements in objects that release them, and turns
 * failed result codes into thrown Errors. A Database opens its connection while being constructed;
 * Prepare then hands out Statements, which are bound, stepped and read. A Statement keeps a
 * pointer to its Database and reports failures through it, so that object must stay in place while
 * the Statement is used.
 */
#include "Sqlite.h"

#include <sqlite3.h>

#include <utility>

namespace sqlite {

namespace {

// The file as an SQLite URI: every byte but letters, digits and "/-._~" percent-encoded, so no
// character of the path is read as part of the URI's syntax.
std::string FileUri(const std::filesystem::path& file, std::string_view query) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  // A space (0x20) takes digits 2 and 0 and becomes "%20"; a "?" becomes "%3F" and cannot start
  // the query early.
  for (const char c : std::filesystem::absolute(file).string()) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        std::string_view("/-._~").find(c) != std::string_view::npos) {
      uri += c;
    } else {
      uri += '%';
      uri += kHex[byte >> 4];
      uri += kHex[byte & 0x0F];
    }
  }
  return uri.append("?").append(query);
}

}  // namespace

// A symbolic link in the database's place is never followed.
Database::Database(const std::filesystem::path& file, bool create) {
  // Without `create` a missing file is an error. NOMUTEX leaves the connection unlocked, so two
  // threads must not use it at once.
  Open(file.string(),
       SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW);
}

Database::Database(const std::filesystem::path& file, Unchanging) {
  // With immutable=1 SQLite takes no locks and looks for no changes, so the file must not change
  // while it is open.
  Open(FileUri(file, "immutable=1"),
       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW);
}

Database& Database::operator=(Database&& other) noexcept {
  // The connection held before passes to `other` and closes with it.
  std::swap(db_, other.db_);
  return *this;
}

void Database::Open(const std::string& name, int flags) {
  const int rc = sqlite3_open_v2(name.c_str(), &db_, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually gives a handle even when opening fails. The message and system error are
    // copied out before the close, which must happen here: a throwing constructor runs no
    // destructor.
    const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    const int system = db_ ? sqlite3_system_errno(db_) : 0;
    sqlite3_close(db_);
    db_ = nullptr;
    throw Error(rc & 0xFF, message, system);
  }
  sqlite3_extended_result_codes(db_, 0);
}

Database::~Database() { sqlite3_close_v2(db_); }

void Database::Fail(int code) const { throw Error(code & 0xFF, sqlite3_errmsg(db_), sqlite3_system_errno(db_)); }

void Database::Execute(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) Fail(rc);
}

Statement Database::Prepare(const char* sql) { return Statement(*this, sql); }

std::int64_t Database::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

bool Database::IsReadOnly() const { return sqlite3_db_readonly(db_, "main") == 1; }

bool Database::HasMoved() const {
  int moved = 0;
  // False also covers a failed query, so it does not prove that the file is still in place.
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) return false;
  return moved != 0;
}

void Database::CloseLeavingLog() {
  // Closing the last connection would otherwise checkpoint the write-ahead log and delete it.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(db_);
  db_ = nullptr;
}

Statement::Statement(Database& db, const char* sql) : db_(&db) {
  const int rc = sqlite3_prepare_v3(db.Handle(), sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
  if (rc != SQLITE_OK) db.Fail(rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

Statement& Statement::Bind(int index, std::int64_t value) {
  const int rc = sqlite3_bind_int64(stmt_, index, value);
  if (rc != SQLITE_OK) db_->Fail(rc);
  return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes) {
  // A zero-length blob must still be a blob, not NULL: name columns are NOT NULL.
  static const char kEmpty = 0;
  const char* data = bytes.empty() ? &kEmpty : bytes.data();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's buffer may go at once.
  const int rc = sqlite3_bind_blob64(stmt_, index, data, bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) db_->Fail(rc);
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  sqlite3_reset(stmt_);
  db_->Fail(rc);
}

void Statement::Run() {
  while (Step()) {
  }
  Reset();
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset alone keeps the old values; once cleared, parameters read as NULL until bound
  // again.
  sqlite3_clear_bindings(stmt_);
}

std::int64_t Statement::ColumnInt(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::ColumnBlob(int column) const { return std::string(ColumnView(column)); }

std::string_view Statement::ColumnView(int column) const {
  // The view points into SQLite's memory and ends with the next step or reset; ColumnBlob copies
  // instead. NULL and an empty blob look alike here.
  const void* data = sqlite3_column_blob(stmt_, column);
  const int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

}  // namespace sqlite
