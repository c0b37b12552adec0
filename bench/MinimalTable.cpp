// The start-up baseline: the least a Qt program does to show the stored accounts. It reads the
// store under $VARNEL_ROOT with plain SQLite (the program's durability settings, one ordered scan
// of each user key, joined in memory), deciphers the passwords to tell which accounts have one,
// and shows the rows in a lean table model, texts converted only when drawn.
#include <sqlite3.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialogs/GuiText.h"
#include "model/PasswordCipher.h"

namespace {

struct Row {
  std::string name;
  std::string fullName;
  bool hasPassword;
  bool enabled;
};

// SQLite gives a null pointer for NULL and for a zero-length blob, so both come back as an empty
// string. The bytes are copied because the pointer dies at the next step or reset.
std::string Blob(sqlite3_stmt* s, int column) {
  const void* data = sqlite3_column_blob(s, column);
  return data == nullptr
             ? std::string()
             : std::string(static_cast<const char*>(data), static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
}

// Cuts at the first NUL; without one, find gives npos and substr keeps the whole string.
std::string Text(const std::string& data) { return data.substr(0, data.find('\0')); }

std::vector<Row> ReadRows(const std::string& file) {
  sqlite3* db = nullptr;
  // Without the CREATE flag a missing store ends the program here and no empty file is made.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) std::exit(1);
  // The open transaction lets both scans below read one snapshot, so names and their details
  // match.
  sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA foreign_keys = ON; BEGIN", nullptr,
               nullptr, nullptr);
  sqlite3_stmt* find = nullptr;
  sqlite3_prepare_v2(db, "SELECT id FROM registry_key WHERE parent = ?1 AND fold = ?2", -1, &find, nullptr);
  // Walks down from the row with id 1, each id found being the parent of the next look-up. A miss
  // yields -1, which is then carried on as the parent.
  auto key = [&](std::initializer_list<const char*> folds) {
    sqlite3_int64 id = 1;
    for (const char* fold : folds) {
      sqlite3_bind_int64(find, 1, id);
      // Bound as a blob because SQLite never treats a blob and a text as equal. SQLITE_STATIC is
      // enough, as the literals outlive the statement.
      sqlite3_bind_blob(find, 2, fold, static_cast<int>(std::strlen(fold)), SQLITE_STATIC);
      id = sqlite3_step(find) == SQLITE_ROW ? sqlite3_column_int64(find, 0) : -1;
      // A statement must be reset before it can be bound again, and the id has to be read before
      // that.
      sqlite3_reset(find);
    }
    return id;
  };
  const sqlite3_int64 users = key({"SOFTWARE", "KESTRINE", "VARNEL", "USERS"});
  const sqlite3_int64 info = key({"SOFTWARE", "KESTRINE", "VARNEL", "USERSINFO"});
  sqlite3_stmt* scan = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, fold, data FROM registry_value NOT INDEXED WHERE key = ?1 ORDER BY seq", -1,
                     &scan, nullptr);
  std::unordered_map<std::string, std::string> values;
  // The details are loaded first, so that the scan of the accounts can look them up by key.
  sqlite3_bind_int64(scan, 1, info);
  while (sqlite3_step(scan) == SQLITE_ROW) values.emplace(Blob(scan, 1), Blob(scan, 2));
  sqlite3_reset(scan);
  std::vector<Row> rows;
  sqlite3_bind_int64(scan, 1, users);
  while (sqlite3_step(scan) == SQLITE_ROW) {
    Row row{Blob(scan, 0), {}, false, true};
    const std::string fold = Blob(scan, 1);
    row.hasPassword = !DecodePassword(row.name, Text(Blob(scan, 2))).empty();
    // An account with the fold USER5 finds its full name under USER5$FIO and its state under
    // USER5$ENAB.
    const auto fio = values.find(fold + "$FIO");
    row.fullName = fio == values.end() ? row.name : Text(fio->second);
    const auto enab = values.find(fold + "$ENAB");
    // No value means enabled; otherwise one nonzero byte is needed: 01 00 00 00 is enabled, 00 00
    // 00 00 or empty data is disabled.
    row.enabled = enab == values.end() || enab->second.find_first_not_of('\0') != std::string::npos;
    rows.push_back(std::move(row));
  }
  // Statements go before the connection, since sqlite3_close refuses while one is still open.
  sqlite3_finalize(scan);
  sqlite3_finalize(find);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rows;
}

class LeanModel final : public QAbstractTableModel {
 public:
  explicit LeanModel(std::vector<Row> rows) : rows_(std::move(rows)) {}
  int rowCount(const QModelIndex& parent) const override {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 3; }
  QVariant data(const QModelIndex& index, int role) const override {
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
      if (index.column() == 0) return FromAnsi(row.name);
      if (index.column() == 1) return FromAnsi(row.fullName);
      return row.hasPassword ? QStringLiteral("ЕСТЬ") : QStringLiteral("НЕТ");
    }
    if (role == Qt::ForegroundRole && !row.enabled) return QColor(128, 128, 128);
    return {};
  }

 private:
  std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const char* root = std::getenv("VARNEL_ROOT");
  // The rows are all read before the view exists, and the model, declared first, outlives the view
  // that points to it.
  LeanModel model(ReadRows(std::string(root != nullptr ? root : "/var/lib/varnel") + "/HKLM.sqlite"));
  QTableView view;
  // StartupTiming.cpp waits for exactly this title; with another it would give up after 60 s.
  view.setWindowTitle(QStringLiteral("Varnel: accounts"));
  view.verticalHeader()->hide();
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.setModel(&model);
  view.resize(630, 500);
  view.show();
  return QApplication::exec();
}
