// The least work of a one-account write as plain SQL over SQLite's API (no program code), shared
// by bench_least_work (a process) and the in-process benchmarks' baselines.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace least_work {

inline sqlite3* db = nullptr;

[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
  std::exit(1);
}

inline void Exec(const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
}

inline sqlite3_stmt* Prepare(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) Fail(sql);
  return stmt;
}

// ANSI capitals of ASCII letters: enough for the names this program looks up.
inline std::string Fold(std::string_view name) {
  std::string fold(name);
  for (char& c : fold) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return fold;
}

// The id of a key below the root, created when `create` and missing.
inline std::int64_t Key(std::string_view path, bool create = false) {
  sqlite3_stmt* find = Prepare("SELECT id FROM registry_key WHERE parent = ? AND fold = ?");
  sqlite3_stmt* add = Prepare("INSERT INTO registry_key (parent, name, fold) VALUES (?, ?, ?)");
  std::int64_t id = 1;
  std::size_t start = 0;
  while (start < path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string part(path.substr(start, end - start));
    const std::string fold = Fold(part);
    start = end + 1;
    if (part.empty()) continue;
    sqlite3_reset(find);
    sqlite3_bind_int64(find, 1, id);
    sqlite3_bind_blob(find, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(find) == SQLITE_ROW) {
      id = sqlite3_column_int64(find, 0);
    } else if (create) {
      sqlite3_reset(add);
      sqlite3_bind_int64(add, 1, id);
      sqlite3_bind_blob(add, 2, part.data(), static_cast<int>(part.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(add, 3, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(add) != SQLITE_DONE) Fail("add key");
      id = sqlite3_last_insert_rowid(db);
    } else {
      std::fprintf(stderr, "no key %s\n", std::string(path).c_str());
      std::exit(1);
    }
  }
  sqlite3_finalize(find);
  sqlite3_finalize(add);
  return id;
}

inline std::size_t ReadValue(std::int64_t key, std::string_view name) {
  sqlite3_stmt* read = Prepare("SELECT data FROM registry_value WHERE key = ? AND fold = ?");
  const std::string fold = Fold(name);
  sqlite3_bind_int64(read, 1, key);
  sqlite3_bind_blob(read, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
  std::size_t bytes = 0;
  if (sqlite3_step(read) == SQLITE_ROW) bytes = static_cast<std::size_t>(sqlite3_column_bytes(read, 0));
  sqlite3_finalize(read);
  return bytes;
}

inline void Upsert(sqlite3_stmt* write, std::int64_t key, const std::string& name, int type, const std::string& data) {
  const std::string fold = Fold(name);
  sqlite3_reset(write);
  sqlite3_bind_int64(write, 1, key);
  sqlite3_bind_blob(write, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  sqlite3_bind_blob(write, 3, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(write, 4, type);
  sqlite3_bind_blob(write, 5, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(write) != SQLITE_DONE) Fail("write value");
}

// The Administrator's password and the revision read (the checks), then one account's six values, the revision and
// one history value written, in one transaction; the bytes read.
inline std::size_t UpsertAccount(const std::string& name) {
  std::size_t bytes = 0;
  Exec("BEGIN IMMEDIATE");
  const std::int64_t users = Key("Software\\Kestrine\\Varnel\\Users");
  const std::int64_t info = Key("Software\\Kestrine\\Varnel\\UsersInfo");
  const std::int64_t program = Key("Software\\Kestrine\\Varnel\\TarvexWebConfig", true);
  const std::int64_t history = Key("Software\\Kestrine\\Varnel\\TarvexWebConfig\\History", true);
  bytes += ReadValue(users, "Administrator");
  bytes += ReadValue(program, "Revision");
  sqlite3_stmt* write = Prepare(
      "INSERT INTO registry_value (key, name, fold, type, data) VALUES (?, ?, ?, ?, ?) "
      "ON CONFLICT (key, fold) DO UPDATE SET name = excluded.name, type = excluded.type, data = excluded.data");
  const std::string dword("\1\0\0\0", 4);
  Upsert(write, users, name, 1, std::string("encoded password", 17));
  Upsert(write, info, name + "$Type", 4, dword);
  Upsert(write, info, name + "$Addr", 1, std::string("192.168.1.5=pc;DENY", 20));
  Upsert(write, info, name + "$Fio", 1, std::string("Full Name", 10));
  Upsert(write, info, name + "$Reps", 1, std::string("1.2;1.3;", 9));
  Upsert(write, info, name + "$Enab", 4, dword);
  Upsert(write, program, "Revision", 4, dword);
  Upsert(write, history, "Revision1", 3, std::string(64, 'h'));
  sqlite3_finalize(write);
  Exec("COMMIT");
  return bytes;
}

}  // namespace least_work
