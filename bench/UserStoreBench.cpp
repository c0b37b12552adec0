// Loading and saving 10,000 user accounts, against a baseline that does the same row work
// with plain SQLite: one transaction, prepared statements, nothing else.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Cp1251.h"
#include "model/UserList.h"
#include "platform/MachineRoot.h"
#include "platform/SqliteRegistry.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsers = 10000;
constexpr const char* kSuffixes[] = {"$Type", "$Addr", "$FIO", "$Reps", "$Enab"};

fs::path MakeRoot() {
  std::string pattern = (fs::temp_directory_path() / "varnel-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  return pattern;
}

void FillUsers(TUserListClass& users) {
  for (int i = 0; i < kUsers; ++i) {
    const std::string name = "user" + std::to_string(i);
    users.AddUser(name, i % 4, "password" + std::to_string(i), "192.168.1." + std::to_string(i % 250) + "=pc;DENY",
                  "Full Name " + std::to_string(i), "1.2;1.3;2.15;", i % 7 != 0);
  }
}

struct Fixture {
  fs::path dir = MakeRoot();
  std::unique_ptr<SqliteRegistry> store = OpenMachineStore(MachineRoot(dir));
  TUserListClass users;
  Fixture() {
    FillUsers(users);
    users.SaveToRegistry(*store);
  }
  ~Fixture() {
    store.reset();
    fs::remove_all(dir);
  }
};

// The ids of the two user keys, found as the registry's own layout has them.
std::pair<sqlite3_int64, sqlite3_int64> UserKeyIds(sqlite3* db) {
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT k.id FROM registry_key k JOIN registry_key v ON k.parent = v.id "
                     "WHERE v.fold = CAST('VARNEL' AS BLOB) AND k.fold = ?1",
                     -1, &find, nullptr);
  auto id = [&](const char* fold) {
    sqlite3_bind_blob(find, 1, fold, static_cast<int>(std::strlen(fold)), SQLITE_STATIC);
    sqlite3_step(find);
    const auto value = sqlite3_column_int64(find, 0);
    sqlite3_reset(find);
    return value;
  };
  const auto ids = std::make_pair(id("USERS"), id("USERSINFO"));
  sqlite3_finalize(find);
  return ids;
}

void BM_LoadFromRegistry(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    TUserListClass users;
    users.LoadFromRegistry(*f.store);
    benchmark::DoNotOptimize(users.Count());
  }
}

void BM_LoadBaselineSqlite(benchmark::State& state) {
  Fixture f;
  sqlite3* db = nullptr;
  sqlite3_open(MachineRoot(f.dir).StoreFile().c_str(), &db);
  const auto [users, info] = UserKeyIds(db);
  sqlite3_stmt* names = nullptr;
  sqlite3_stmt* value = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM registry_value WHERE key = ?1 ORDER BY seq", -1, &names, nullptr);
  sqlite3_prepare_v2(db, "SELECT type, data FROM registry_value WHERE key = ?1 AND fold = ?2", -1, &value, nullptr);
  auto read = [&](sqlite3_int64 key, const std::string& fold) {
    sqlite3_bind_int64(value, 1, key);
    sqlite3_bind_blob(value, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
    std::string data;
    if (sqlite3_step(value) == SQLITE_ROW) {
      data.assign(static_cast<const char*>(sqlite3_column_blob(value, 1)), sqlite3_column_bytes(value, 1));
    }
    sqlite3_reset(value);
    return data;
  };
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    std::vector<std::string> list;
    sqlite3_bind_int64(names, 1, users);
    while (sqlite3_step(names) == SQLITE_ROW) {
      list.emplace_back(static_cast<const char*>(sqlite3_column_blob(names, 0)), sqlite3_column_bytes(names, 0));
    }
    sqlite3_reset(names);
    std::size_t bytes = 0;
    for (const std::string& name : list) {
      const std::string fold = AnsiUpperCase(name);
      bytes += read(users, fold).size();
      for (const char* suffix : kSuffixes) bytes += read(info, fold + AnsiUpperCase(suffix)).size();
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(bytes);
  }
  sqlite3_finalize(names);
  sqlite3_finalize(value);
  sqlite3_close(db);
}

void BM_SaveToRegistry(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.users.SaveToRegistry(*f.store));
}

void BM_SaveBaselineSqlite(benchmark::State& state) {
  Fixture f;
  sqlite3* db = nullptr;
  sqlite3_open(MachineRoot(f.dir).StoreFile().c_str(), &db);
  sqlite3_exec(db, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
  const auto [users, info] = UserKeyIds(db);
  sqlite3_stmt* clear = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "DELETE FROM registry_value WHERE key = ?1", -1, &clear, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO registry_value (key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5)", -1,
                     &insert, nullptr);
  auto put = [&](sqlite3_int64 key, const std::string& name, int type, const std::string& data) {
    const std::string fold = AnsiUpperCase(name);
    sqlite3_bind_int64(insert, 1, key);
    sqlite3_bind_blob(insert, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_blob(insert, 3, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 4, type);
    sqlite3_bind_blob(insert, 5, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  };
  const std::string dword(4, '\1');
  for (auto _ : state) {
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const auto key : {users, info}) {
      sqlite3_bind_int64(clear, 1, key);
      sqlite3_step(clear);
      sqlite3_reset(clear);
    }
    for (const auto& item : f.users.Items) {
      const std::string& name = item->UserName;
      put(users, name, 1, std::string(2 * item->Password.size() + 1, 'A'));
      put(info, name + "$Type", 4, dword);
      put(info, name + "$Addr", 1, item->AddrList + '\0');
      put(info, name + "$FIO", 1, item->FullName + '\0');
      put(info, name + "$Reps", 1, item->Reports + '\0');
      put(info, name + "$Enab", 4, dword);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(clear);
  sqlite3_finalize(insert);
  sqlite3_close(db);
}

}  // namespace

BENCHMARK(BM_LoadFromRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBaselineSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToRegistry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBaselineSqlite)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
