// The users page with 10,000 accounts: the main window's start-up to a visible window over a
// store holding them, filling and showing the page, drawing the rows at the end of the list (each
// row finds its account by name), and one change through the editor, each against a plain table
// of the same rows (QStandardItemModel in a bare QTableView) in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/UserListPage.h"
#include "app/WebConfigForm.h"
#include "dialogs/PasswordDlg.h"
#include "model/ReportCatalogue.h"
#include "model/UserList.h"
#include "platform/HostResolver.h"
#include "platform/PlatformServices.h"
#include "platform/ProcessRunner.h"
#include "platform/SqliteRegistry.h"

namespace {

constexpr int kUsers = 10000;

class NoHosts final : public HostResolver {
 public:
  std::string LocalHostName() override { return {}; }
  std::vector<std::string> LookupIPv4(std::string_view) override { return {}; }
};

class NoProcesses final : public ProcessRunner {
 public:
  void StartDetached(std::string_view) override {}
  void RunAndWait(std::string_view) override {}
  void OpenWithProgram(std::string_view) override {}
};

void FillUsers(TUserListClass& users) {
  // The Administrator, without a password, so that the start-up's prompt takes an empty one.
  users.AddUser("Administrator", 0, "", "", "Administrator", "", true);
  for (int i = 1; i < kUsers; ++i) {
    const std::string n = std::to_string(i);
    users.AddUser("user" + n, i % 4, "password" + n, "192.168.1." + std::to_string(i % 250) + "=pc;DENY",
                  "Full Name " + n, "1.2;1.3;2.15;", i % 7 != 0);
  }
}

// A machine root whose store holds the accounts.
struct StoredAccounts {
  std::filesystem::path dir;
  StoredAccounts() {
    std::string pattern = (std::filesystem::temp_directory_path() / "varnel-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    dir = pattern;
    TUserListClass users;
    FillUsers(users);
    if (!users.SaveToRegistry(*OpenMachineStore(MachineRoot(dir)))) std::abort();
  }
  ~StoredAccounts() { std::filesystem::remove_all(dir); }
};

// The same rows as plain items in a bare table.
std::unique_ptr<QStandardItemModel> PlainRows(const TUserListClass& users) {
  auto model = std::make_unique<QStandardItemModel>(users.Count(), 3);
  for (int i = 0; i < users.Count(); ++i) {
    const TUserItem& user = users.GetUser(i);
    model->setItem(i, 0, new QStandardItem(QString::fromLatin1(user.UserName)));
    model->setItem(i, 1, new QStandardItem(QString::fromLatin1(user.FullName)));
    model->setItem(i, 2, new QStandardItem(QString::fromLatin1(user.Password.empty() ? "no" : "yes")));
  }
  return model;
}

std::unique_ptr<QTableView> PlainTable(QStandardItemModel& model) {
  auto view = std::make_unique<QTableView>();
  view->resize(606, 390);
  view->verticalHeader()->hide();
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->setModel(&model);
  return view;
}

std::unique_ptr<TUserListPage> ShownPage(TUserListClass& users, NoHosts& hosts) {
  auto page = std::make_unique<TUserListPage>(users, hosts);
  page->resize(606, 390);
  page->FillUserList();
  page->show();
  return page;
}

QTableView& ListOf(TUserListPage& page) { return *page.findChild<QTableView*>(QStringLiteral("UserListView")); }

// The main window from its creation until it is visible: the accounts loaded, the page filled,
// the Administrator's (empty) password given at the prompt.
void BM_WindowStartup(benchmark::State& state) {
  StoredAccounts stored;
  NoHosts hosts;
  NoProcesses processes;
  const PlatformServices platform{MachineRoot(stored.dir), hosts, processes};
  QTimer prompt;
  prompt.setInterval(0);
  QObject::connect(&prompt, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<TPasswordDlg*>(QApplication::activeModalWidget())) {
      dialog->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    }
  });
  prompt.start();
  for (auto _ : state) {
    TWebConfigForm form(platform);
    form.show();
    if (!form.isVisible()) state.SkipWithError("the window did not open");
    benchmark::DoNotOptimize(form.grab());
  }
}

// The baseline: the same accounts loaded from the same store into a plain table, shown.
void BM_PlainTableStartup(benchmark::State& state) {
  StoredAccounts stored;
  for (auto _ : state) {
    TUserListClass users;
    users.LoadFromRegistry(*OpenMachineStore(MachineRoot(stored.dir)));
    auto model = PlainRows(users);
    auto view = PlainTable(*model);
    view->show();
    benchmark::DoNotOptimize(view->grab());
  }
}

void BM_PageFillAndShow(benchmark::State& state) {
  TUserListClass users;
  FillUsers(users);
  NoHosts hosts;
  for (auto _ : state) {
    auto page = ShownPage(users, hosts);
    benchmark::DoNotOptimize(page->grab());
  }
}

void BM_PlainTableFillAndShow(benchmark::State& state) {
  TUserListClass users;
  FillUsers(users);
  for (auto _ : state) {
    auto model = PlainRows(users);
    auto view = PlainTable(*model);
    view->show();
    benchmark::DoNotOptimize(view->grab());
  }
}

void BM_PageDrawLastRows(benchmark::State& state) {
  TUserListClass users;
  FillUsers(users);
  NoHosts hosts;
  auto page = ShownPage(users, hosts);
  ListOf(*page).scrollToBottom();
  for (auto _ : state) benchmark::DoNotOptimize(ListOf(*page).viewport()->grab());
}

// The plain table of the accounts, shown.
struct ShownPlainTable {
  TUserListClass users;
  std::unique_ptr<QStandardItemModel> model;
  std::unique_ptr<QTableView> view;
  ShownPlainTable() {
    FillUsers(users);
    model = PlainRows(users);
    view = PlainTable(*model);
    view->show();
  }
};

void BM_PlainTableDrawLastRows(benchmark::State& state) {
  ShownPlainTable table;
  table.view->scrollToBottom();
  for (auto _ : state) benchmark::DoNotOptimize(table.view->viewport()->grab());
}

// Opens the last account in the editor, flips its enabled flag, accepts, and draws the list.
void BM_PageChangeLastAccount(benchmark::State& state) {
  TUserListClass users;
  FillUsers(users);
  NoHosts hosts;
  auto page = ShownPage(users, hosts);
  QTableView& list = ListOf(*page);
  auto* change = page->findChild<QPushButton*>(QStringLiteral("ChangeBtn"));
  auto* ok = page->findChild<QPushButton*>(QStringLiteral("OKBtn"));
  auto* enabled = page->findChild<QCheckBox*>(QStringLiteral("cbUserEnab"));
  for (auto _ : state) {
    list.selectRow(kUsers - 1);
    list.scrollToBottom();
    change->click();
    enabled->setChecked(!enabled->isChecked());
    ok->click();
    benchmark::DoNotOptimize(list.viewport()->grab());
  }
}

void BM_PlainTableChangeLastRow(benchmark::State& state) {
  ShownPlainTable table;
  bool flag = false;
  for (auto _ : state) {
    table.view->selectRow(kUsers - 1);
    table.view->scrollToBottom();
    flag = !flag;
    table.model->item(kUsers - 1, 1)->setText(flag ? QStringLiteral("a") : QStringLiteral("b"));
    benchmark::DoNotOptimize(table.view->viewport()->grab());
  }
}

}  // namespace

BENCHMARK(BM_WindowStartup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableStartup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageFillAndShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableFillAndShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageDrawLastRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableDrawLastRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageChangeLastAccount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainTableChangeLastRow)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ReportCatalogueScope catalogue;
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
