// Every row of the store's two tables in order (a rewrite or a re-creation changes the numbers),
// and the store file's modification time.
#include "StoreDump.h"

#include <sqlite3.h>

#include <filesystem>

std::string StoreDump(const MachineRoot& root) {
  if (!std::filesystem::exists(root.StoreFile())) return "(no store)";
  sqlite3* db = nullptr;
  sqlite3_open_v2(root.StoreFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::string dump;
  for (const char* sql : {"SELECT id, parent, hex(name), '' FROM registry_key ORDER BY id",
                          "SELECT seq, key, hex(name), type || ':' || hex(data) FROM registry_value ORDER BY seq"}) {
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c = 0; c < 4; ++c) {
        const auto* text = sqlite3_column_text(stmt, c);
        dump += text ? reinterpret_cast<const char*>(text) : "NULL";
        dump += c < 3 ? "|" : "\n";
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  dump += "modified " + std::to_string(std::filesystem::last_write_time(root.StoreFile()).time_since_epoch().count()) +
          "\n";
  return dump;
}
