// Loading and saving the user accounts at 1,000, 10,000 and 100,000 accounts, each against what
// the best plain program would do with SQLite on the same store with the same durability
// settings (WAL, synchronous=FULL, foreign keys on):
//   - Load: one ordered scan of each of the two keys (the table in the order of seq, which needs
//     no sort), joined in memory by folded value name;
//   - Save: one transaction that empties the two keys and inserts the new values;
//   - SaveWithSettings: the window's Save, the accounts and then the eight general settings,
//     against one transaction of all those writes;
//   - StartUp: the start-up's work on the store (open it with the check of its pages, load the
//     accounts and the settings) against opening the file and the same plain load; the check
//     of the pages is also timed alone (QuickCheckAtOpen, no baseline).
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSupport.h"
#include "common/Cp1251.h"
#include "model/GeneralSettings.h"
#include "model/PasswordCipher.h"
#include "model/UserList.h"
#include "platform/MachineRoot.h"
#include "platform/posix/SqliteRegistry.h"

namespace {

// A machine root whose store holds `count` accounts, one per size for the whole run.
struct StoredAccounts {
  bench::TempDir dir;
  TUserListClass users;
  std::unique_ptr<SqliteRegistry> store;
  explicit StoredAccounts(int count) {
    bench::FillUsers(users, count);
    store = OpenMachineStore(MachineRoot(dir.path));
    if (!users.SaveToRegistry(*store)) std::abort();
  }
  std::filesystem::path File() const { return MachineRoot(dir.path).StoreFile(); }
};

StoredAccounts& Stored(int count) {
  static std::map<int, std::unique_ptr<StoredAccounts>> stores;
  auto& entry = stores[count];
  if (!entry) entry = std::make_unique<StoredAccounts>(count);
  return *entry;
}

// A plain connection to the store, with the program's durability settings.
class Plain {
 public:
  explicit Plain(const std::filesystem::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::abort();
    Exec("PRAGMA journal_mode = WAL");
    Exec("PRAGMA synchronous = FULL");
    Exec("PRAGMA foreign_keys = ON");
    findKey_ = Prepare("SELECT id FROM registry_key WHERE parent = ?1 AND fold = ?2");
  }
  // The values of a key (?1) in creation order, in one pass over the table.
  sqlite3_stmt* Scan() {
    if (scan_ == nullptr) {
      scan_ = Prepare("SELECT name, fold, type, data FROM registry_value NOT INDEXED WHERE key = ?1 ORDER BY seq");
    }
    return scan_;
  }
  ~Plain() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_close(db_);
  }
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) std::abort();
    statements_.push_back(s);
    return s;
  }
  // The id of the key below the root with the folded parts given.
  sqlite3_int64 Key(std::initializer_list<const char*> folds) {
    sqlite3_int64 id = 1;
    for (const char* fold : folds) {
      sqlite3_bind_int64(findKey_, 1, id);
      sqlite3_bind_blob(findKey_, 2, fold, static_cast<int>(std::strlen(fold)), SQLITE_STATIC);
      if (sqlite3_step(findKey_) != SQLITE_ROW) std::abort();
      id = sqlite3_column_int64(findKey_, 0);
      sqlite3_reset(findKey_);
    }
    return id;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* findKey_ = nullptr;
  sqlite3_stmt* scan_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

std::string Blob(sqlite3_stmt* s, int column) {
  const void* data = sqlite3_column_blob(s, column);
  const int size = sqlite3_column_bytes(s, column);
  return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::string Text(const std::string& data) { return data.substr(0, data.find('\0')); }

std::int32_t Dword(const std::string& data) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < data.size() && i < 4; ++i)
    bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
  return static_cast<std::int32_t>(bits);
}

void Load(benchmark::State& state) {
  StoredAccounts& stored = Stored(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TUserListClass users;
    users.LoadFromRegistry(*stored.store);
    benchmark::DoNotOptimize(users.Count());
  }
}

// What the best plain program does to read all accounts: one ordered scan of each key, joined
// in memory by look-up key.
// Returns the number of accounts.
int PlainLoad(Plain& db) {
  struct Value {
    std::string name;
    std::string fold;
    int type;
    std::string data;
  };
  sqlite3_stmt* scan = db.Scan();
  const auto read = [&](sqlite3_int64 key) {
    std::vector<Value> values;
    sqlite3_bind_int64(scan, 1, key);
    while (sqlite3_step(scan) == SQLITE_ROW) {
      values.push_back({Blob(scan, 0), Blob(scan, 1), sqlite3_column_int(scan, 2), Blob(scan, 3)});
    }
    sqlite3_reset(scan);
    return values;
  };
  TUserListClass users;
  db.Exec("BEGIN");
  const std::vector<Value> passwords = read(db.Key({"SOFTWARE", "KESTRINE", "VARNEL", "USERS"}));
  const std::vector<Value> infoValues = read(db.Key({"SOFTWARE", "KESTRINE", "VARNEL", "USERSINFO"}));
  db.Exec("COMMIT");
  std::unordered_map<std::string_view, const Value*> info;
  info.reserve(infoValues.size());
  for (const Value& v : infoValues) info.emplace(v.fold, &v);
  bool administrator = false;
  users.Items.reserve(passwords.size() + 1);
  std::string key;
  for (const Value& row : passwords) {
    administrator = administrator || row.fold == "ADMINISTRATOR";
    const std::string password = DecodePassword(row.name, Text(row.data));
    std::int32_t type = 0;
    std::string addr;
    std::string fio = row.name;
    std::string reps;
    bool enabled = true;
    auto at = [&](const char* suffix) -> const Value* {
      key.assign(row.fold).append(suffix);
      const auto found = info.find(key);
      return found == info.end() ? nullptr : found->second;
    };
    if (const Value* v = at("$TYPE")) type = Dword(v->data);
    if (const Value* v = at("$ADDR")) addr = Text(v->data);
    if (const Value* v = at("$FIO")) fio = Text(v->data);
    if (const Value* v = at("$REPS")) reps = Text(v->data);
    if (const Value* v = at("$ENAB")) enabled = Dword(v->data) != 0;
    users.AddUser(row.name, type, password, addr, fio, reps, enabled);
  }
  if (!administrator) users.AddUser("Administrator", 0, "", "", "Administrator", "", true);
  return users.Count();
}

void Load_Baseline(benchmark::State& state) {
  StoredAccounts& stored = Stored(static_cast<int>(state.range(0)));
  Plain db(stored.File());
  for (auto _ : state) benchmark::DoNotOptimize(PlainLoad(db));
}

// The start-up's work on the store: open it (with the check of its pages) and load the accounts
// and the settings.
void StartUp(benchmark::State& state) {
  StoredAccounts& stored = Stored(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto store = OpenMachineStore(MachineRoot(stored.dir.path));
    TUserListClass users;
    users.LoadFromRegistry(*store);
    benchmark::DoNotOptimize(LoadGeneralSettings(*store));
    benchmark::DoNotOptimize(users.Count());
  }
}

// A plain program's start: open the file, read the same accounts.
void StartUp_Baseline(benchmark::State& state) {
  StoredAccounts& stored = Stored(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Plain db(stored.File());
    benchmark::DoNotOptimize(PlainLoad(db));
  }
}

// What the check of the pages at open costs by itself.
void QuickCheckAtOpen(benchmark::State& state) {
  StoredAccounts& stored = Stored(static_cast<int>(state.range(0)));
  Plain db(stored.File());
  for (auto _ : state) db.Exec("PRAGMA quick_check(1)");
}

// The rows one Save writes, prepared once outside the timing except what the program also
// computes on each save: the enciphered passwords and the folded names.
class PlainSave {
 public:
  explicit PlainSave(Plain& db) : db_(db) {
    users_ = db.Key({"SOFTWARE", "KESTRINE", "VARNEL", "USERS"});
    info_ = db.Key({"SOFTWARE", "KESTRINE", "VARNEL", "USERSINFO"});
    settings_ = db.Key({"SOFTWARE", "KESTRINE", "VARNEL"});
    clear_ = db.Prepare("DELETE FROM registry_value WHERE key = ?1");
    insert_ = db.Prepare("INSERT INTO registry_value (key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5)");
    upsert_ = db.Prepare(
        "INSERT INTO registry_value (key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
        "ON CONFLICT (key, fold) DO UPDATE SET type = excluded.type, data = excluded.data");
  }

  void Accounts(const TUserListClass& users) {
    for (const sqlite3_int64 key : {users_, info_}) {
      sqlite3_bind_int64(clear_, 1, key);
      sqlite3_step(clear_);
      sqlite3_reset(clear_);
    }
    for (const auto& item : users.Items) {
      const std::string& name = item->UserName;
      Put(insert_, users_, name, 1, EncodePassword(name, item->Password) + '\0');
      Put(insert_, info_, name + "$Type", 4, Dword(item->UserType));
      Put(insert_, info_, name + "$Addr", 1, item->AddrList + '\0');
      Put(insert_, info_, name + "$FIO", 1, item->FullName + '\0');
      Put(insert_, info_, name + "$Reps", 1, item->Reports + '\0');
      Put(insert_, info_, name + "$Enab", 4, Dword(item->Enabled ? 1 : 0));
    }
  }

  void Settings(const GeneralSettings& s) {
    Put(upsert_, settings_, "RegRequest", 4, Dword(s.RegRequest));
    Put(upsert_, settings_, "SvodnRep", 4, Dword(s.SvodnRep));
    Put(upsert_, settings_, "ComputerName", 1, s.ComputerName + '\0');
    Put(upsert_, settings_, "PeriodAllSmena", 4, Dword(s.PeriodAllSmena));
    Put(upsert_, settings_, "ServerTCPPort", 4, Dword(s.ServerTCPPort));
    Put(upsert_, settings_, "ClientTCPPort", 4, Dword(s.ClientTCPPort));
    Put(upsert_, settings_, "UseDCOM", 4, Dword(s.UseDCOM));
    Put(upsert_, settings_, "ClientTab", 4, Dword(s.ClientTab));
  }

 private:
  static std::string Dword(std::int32_t value) {
    std::string data(4, '\0');
    for (std::size_t i = 0; i < 4; ++i)
      data[i] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
    return data;
  }

  void Put(sqlite3_stmt* s, sqlite3_int64 key, const std::string& name, int type, const std::string& data) {
    const std::string fold = AnsiUpperCase(name);
    sqlite3_bind_int64(s, 1, key);
    sqlite3_bind_blob(s, 2, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_bind_blob(s, 3, fold.data(), static_cast<int>(fold.size()), SQLITE_STATIC);
    sqlite3_bind_int(s, 4, type);
    sqlite3_bind_blob(s, 5, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_DONE) std::abort();
    sqlite3_reset(s);
  }

  Plain& db_;
  sqlite3_int64 users_ = 0;
  sqlite3_int64 info_ = 0;
  sqlite3_int64 settings_ = 0;
  sqlite3_stmt* clear_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
};

void Save(benchmark::State& state) {
  StoredAccounts& stored = Stored(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (!stored.users.SaveToRegistry(*stored.store)) state.SkipWithError("not saved");
  }
}

void Save_Baseline(benchmark::State& state) {
  StoredAccounts& stored = Stored(static_cast<int>(state.range(0)));
  Plain db(stored.File());
  PlainSave save(db);
  for (auto _ : state) {
    db.Exec("BEGIN IMMEDIATE");
    save.Accounts(stored.users);
    db.Exec("COMMIT");
  }
}

void SaveWithSettings(benchmark::State& state) {
  StoredAccounts& stored = Stored(static_cast<int>(state.range(0)));
  const GeneralSettings settings;
  for (auto _ : state) {
    if (!stored.users.SaveToRegistry(*stored.store)) state.SkipWithError("not saved");
    SaveGeneralSettings(*stored.store, settings);
  }
}

void SaveWithSettings_Baseline(benchmark::State& state) {
  StoredAccounts& stored = Stored(static_cast<int>(state.range(0)));
  Plain db(stored.File());
  PlainSave save(db);
  const GeneralSettings settings;
  for (auto _ : state) {
    db.Exec("BEGIN IMMEDIATE");
    save.Accounts(stored.users);
    save.Settings(settings);
    db.Exec("COMMIT");
  }
}

}  // namespace

VARNEL_BENCH_PAIR(Load);
VARNEL_BENCH_PAIR(Save);
VARNEL_BENCH_PAIR(SaveWithSettings);
VARNEL_BENCH_PAIR(StartUp);
BENCHMARK(QuickCheckAtOpen)->Apply(bench::AccountSizes)->Apply(bench::Paired);

int main(int argc, char** argv) { return bench::RunAll(argc, argv); }
