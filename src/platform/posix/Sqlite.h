// A small RAII layer over SQLite: a connection, prepared statements with bound parameters.
// Every SQL text is a constant of the caller; every outside value is a bound parameter.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace sqlite {

// A failed SQLite call. `code` is SQLite's primary result code.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& what, int systemErrno = 0)
      : std::runtime_error(what), code_(code), systemErrno_(systemErrno) {}
  int Code() const { return code_; }
  // The operating system's error number behind it, 0 when there is none.
  int SystemErrno() const { return systemErrno_; }

 private:
  int code_;
  int systemErrno_;
};

class Statement;

class Database {
 public:
  // Opens (and with `create`, creates) the file read-write; a symbolic link in its place is refused.
  Database(const std::filesystem::path& file, bool create);
  // Opens the file to read it as a file nobody changes: with no lock, no journal and no
  // write-ahead log (what a log holds is not seen); a symbolic link in its place is refused.
  struct Unchanging {};
  Database(const std::filesystem::path& file, Unchanging);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  // Takes the other's connection; this one's is closed with the other.
  Database& operator=(Database&& other) noexcept;

  void Execute(const char* sql);
  Statement Prepare(const char* sql);
  std::int64_t LastInsertId() const;
  bool IsReadOnly() const;
  // Whether the file at the path the database was opened with is no longer the file it holds
  // (deleted, moved or replaced), as SQLite's own check finds.
  bool HasMoved() const;
  // Closes the connection without copying its write-ahead log into the file it holds and
  // without removing the log and its index at the file's path: for a file that is no longer at
  // that path, whose log files there may be another's now.
  void CloseLeavingLog();
  sqlite3* Handle() const { return db_; }
  [[noreturn]] void Fail(int code) const;

 private:
  void Open(const std::string& name, int flags);

  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Database& db, const char* sql);
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;

  Statement& Bind(int index, std::int64_t value);
  Statement& BindBlob(int index, std::string_view bytes);
  // Steps once: true while a row is available.
  bool Step();
  // Steps to the end, for statements that return no rows.
  void Run();
  void Reset();

  std::int64_t ColumnInt(int column) const;
  std::string ColumnBlob(int column) const;
  // The same bytes where SQLite holds them: valid until the next step, reset or finalisation.
  std::string_view ColumnView(int column) const;

 private:
  Database* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace sqlite
