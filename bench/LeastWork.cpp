// The least work of each command, as a plain program over SQLite's API and the JSON library alone
// (no program code):
// what a command's time and memory are compared with in bench_commands. Each job opens the store
// as the program does (WAL, full syncs) and does only what the command cannot do without:
//   read-all STORE                    every value of the store read once (show, export, diff);
//   read-all-parse STORE DOCUMENT     the same, then the document read and parsed by the JSON library
//                                     alone into its tree (import);
//   upsert-account STORE NAME         the Administrator's password read, then one account's six values,
//                                     the revision and one history value written in one transaction;
//   read-history STORE                the Administrator's password and the history key's values read.
// And, as a small process that starts another: `peak FILE PROGRAM ARGS...` runs the program and
// writes its peak memory (kilobytes) to FILE, exiting with its code (a process's peak counts the
// memory of the process it was started from, here this small one, not the benchmark's).
#include "LeastWorkSql.h"

#include <nlohmann/json.hpp>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

using namespace least_work;

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string_view job = argv[1];
  if (job == "peak" && argc >= 4) {
    const pid_t pid = fork();
    if (pid == 0) {
      execv(argv[3], argv + 3);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 126;
    if (FILE* out = std::fopen(argv[2], "w")) {
      std::fprintf(out, "%ld\n", usage.ru_maxrss);
      std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 125;
  }
  if (sqlite3_open(argv[2], &db) != SQLITE_OK) Fail("open");
  Exec("PRAGMA journal_mode = WAL");
  Exec("PRAGMA synchronous = FULL");
  std::size_t bytes = 0;
  if (job == "read-all" || (job == "read-all-parse" && argc == 4)) {
    sqlite3_stmt* all = Prepare("SELECT key, name, type, data FROM registry_value ORDER BY seq");
    while (sqlite3_step(all) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(all, 3));
    sqlite3_finalize(all);
    if (argc == 4) {
      std::ifstream in(argv[3], std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      bytes += nlohmann::json::parse(text).size();
    }
  } else if (job == "upsert-account" && argc == 4) {
    bytes += UpsertAccount(argv[3]);
  } else if (job == "read-history") {
    const std::int64_t users = Key("Software\\Kestrine\\Varnel\\Users");
    bytes += ReadValue(users, "Administrator");
    sqlite3_stmt* read = Prepare("SELECT name, data FROM registry_value WHERE key = ? ORDER BY seq");
    sqlite3_bind_int64(read, 1, Key("Software\\Kestrine\\Varnel\\TarvexWebConfig\\History", true));
    while (sqlite3_step(read) == SQLITE_ROW) bytes += static_cast<std::size_t>(sqlite3_column_bytes(read, 1));
    sqlite3_finalize(read);
  } else {
    return 2;
  }
  sqlite3_close(db);
  std::printf("%zu\n", bytes);
  return 0;
}
