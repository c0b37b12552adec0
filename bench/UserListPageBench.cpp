// The users page at 1,000, 10,000 and 100,000 accounts: filling its shown list, drawing the rows
// at the end of the list, changing an account through the editor ("Изменить", "Принять") and
// deleting one ("Удалить"), each against the best plain table: a lean model over the rows (the
// texts and the enabled flag of each, drawn as the page draws them) in a bare QTableView, in the
// same run.
#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "app/UserListPage.h"
#include "dialogs/GuiText.h"
#include "model/ReportCatalogue.h"
#include "model/UserList.h"
#include "platform/HostResolver.h"

namespace {

class NoHosts final : public HostResolver {
 public:
  std::string LocalHostName() override { return {}; }
  std::vector<std::string> LookupIPv4(std::string_view) override { return {}; }
};

constexpr int kWidth = 606;
constexpr int kHeight = 390;

// The plain table's model: one row of texts per account, drawn by the account's own flag.
class LeanModel final : public QAbstractTableModel {
 public:
  struct Row {
    QString name;
    QString fullName;
    QString password;
    bool enabled;
  };

  explicit LeanModel(const TUserListClass& users) {
    rows_.reserve(static_cast<std::size_t>(users.Count()));
    for (const auto& user : users.Items) rows_.push_back(RowOf(*user));
  }
  static Row RowOf(const TUserItem& user) {
    return {FromAnsi(user.UserName), FromAnsi(user.FullName),
            user.Password.empty() ? QStringLiteral("НЕТ") : QStringLiteral("ЕСТЬ"), user.Enabled};
  }
  void SetRow(int row, const TUserItem& user) {
    rows_[static_cast<std::size_t>(row)] = RowOf(user);
    emit dataChanged(index(row, 0), index(row, 2));
  }
  void RemoveRow(int row) {
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
  QVariant data(const QModelIndex& index, int role) const override {
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole: return index.column() == 0 ? row.name : index.column() == 1 ? row.fullName : row.password;
      case Qt::ForegroundRole: return row.enabled ? QColor(0, 0, 0) : QColor(128, 128, 128);
      case Qt::FontRole: {
        QFont font;
        font.setStrikeOut(!row.enabled);
        return font;
      }
      default: return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QString titles[] = {QStringLiteral("Пользователь"), QStringLiteral("ФИО пользователя"),
                                     QStringLiteral("Пароль")};
    return titles[section];
  }

 private:
  std::vector<Row> rows_;
};

// The accounts in a plain table, shown.
struct PlainTable {
  TUserListClass users;
  std::unique_ptr<LeanModel> model;
  std::unique_ptr<QTableView> view;
  explicit PlainTable(int count) { bench::FillUsers(users, count); }
  void Show() {
    model = std::make_unique<LeanModel>(users);
    view = std::make_unique<QTableView>();
    view->resize(kWidth, kHeight);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setModel(model.get());
    view->show();
  }
};

// The accounts on the users page, shown.
struct ShownPage {
  TUserListClass users;
  NoHosts hosts;
  std::unique_ptr<TUserListPage> page;
  explicit ShownPage(int count) { bench::FillUsers(users, count); }
  void Show() {
    page = std::make_unique<TUserListPage>(users, hosts);
    page->resize(kWidth, kHeight);
    page->FillUserList();
    page->show();
  }
  QTableView& List() const { return *page->findChild<QTableView*>(QStringLiteral("UserListView")); }
  QPushButton& Button(const char* name) const { return *page->findChild<QPushButton*>(QLatin1String(name)); }
};

int Size(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

// Fills the shown list with one row per account anew (as the start-up does) and draws it.
void FillAndShow(benchmark::State& state) {
  ShownPage shown(Size(state));
  shown.Show();
  for (auto _ : state) {
    shown.page->FillUserList();
    benchmark::DoNotOptimize(shown.List().viewport()->grab());
  }
}

void FillAndShow_Baseline(benchmark::State& state) {
  PlainTable table(Size(state));
  table.Show();
  for (auto _ : state) {
    auto model = std::make_unique<LeanModel>(table.users);
    table.view->setModel(model.get());
    table.model = std::move(model);
    benchmark::DoNotOptimize(table.view->viewport()->grab());
  }
}

void DrawLastRows(benchmark::State& state) {
  ShownPage shown(Size(state));
  shown.Show();
  shown.List().scrollToBottom();
  for (auto _ : state) benchmark::DoNotOptimize(shown.List().viewport()->grab());
}

void DrawLastRows_Baseline(benchmark::State& state) {
  PlainTable table(Size(state));
  table.Show();
  table.view->scrollToBottom();
  for (auto _ : state) benchmark::DoNotOptimize(table.view->viewport()->grab());
}

// Opens the last account in the editor, flips its enabled flag, accepts, and draws the list.
void ChangeLast(benchmark::State& state) {
  ShownPage shown(Size(state));
  shown.Show();
  QTableView& list = shown.List();
  auto* enabled = shown.page->findChild<QCheckBox*>(QStringLiteral("cbUserEnab"));
  const int last = shown.users.Count() - 1;
  for (auto _ : state) {
    list.selectRow(last);
    list.scrollToBottom();
    shown.Button("ChangeBtn").click();
    enabled->setChecked(!enabled->isChecked());
    shown.Button("OKBtn").click();
    benchmark::DoNotOptimize(list.viewport()->grab());
  }
}

void ChangeLast_Baseline(benchmark::State& state) {
  PlainTable table(Size(state));
  table.Show();
  const int last = table.users.Count() - 1;
  for (auto _ : state) {
    table.view->selectRow(last);
    table.view->scrollToBottom();
    TUserItem& user = table.users.GetUser(last);
    user.Enabled = !user.Enabled;
    table.model->SetRow(last, user);
    benchmark::DoNotOptimize(table.view->viewport()->grab());
  }
}

// Deletes the account in the middle of the list, on view, and draws the list. Before half of the
// accounts are gone, untimed, the list is made anew: the run may take more deletions than there
// are accounts.
void DeleteMiddle(benchmark::State& state) {
  auto shown = std::make_unique<ShownPage>(Size(state));
  shown->Show();
  for (auto _ : state) {
    if (shown->users.Count() <= Size(state) / 2) {
      state.PauseTiming();
      shown = std::make_unique<ShownPage>(Size(state));
      shown->Show();
      state.ResumeTiming();
    }
    QTableView& list = shown->List();
    const int row = shown->users.Count() / 2;
    list.selectRow(row);
    shown->Button("DelBtn").click();
    benchmark::DoNotOptimize(list.viewport()->grab());
  }
}

void DeleteMiddle_Baseline(benchmark::State& state) {
  auto table = std::make_unique<PlainTable>(Size(state));
  table->Show();
  for (auto _ : state) {
    if (table->users.Count() <= Size(state) / 2) {
      state.PauseTiming();
      table = std::make_unique<PlainTable>(Size(state));
      table->Show();
      state.ResumeTiming();
    }
    const int row = table->users.Count() / 2;
    table->view->selectRow(row);
    table->users.DeleteUser(row);
    table->model->RemoveRow(row);
    benchmark::DoNotOptimize(table->view->viewport()->grab());
  }
}

}  // namespace

VARNEL_BENCH_PAIR(FillAndShow);
VARNEL_BENCH_PAIR(DrawLastRows);
VARNEL_BENCH_PAIR(ChangeLast);
VARNEL_BENCH_PAIR(DeleteMiddle);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ReportCatalogueScope catalogue;
  QApplication application(argc, argv);
  return bench::RunAll(argc, argv);
}
