// The window's Save when another program changed the store after the window loaded it: a real
// varnelctl process changes the store, then a real click on "Сохранить". Nothing is lost: the
// merge dialog shows what changed elsewhere (field by field, with who changed it) and what the
// window changed and, when taken, keeps both changes; a change of the same account on both sides
// is settled as the person chooses; cancel writes nothing; discarding loads the store; with no
// edit of the window's own there is nothing to merge; a second round keeps the choices. Each
// write is checked against what `varnelctl show --json` reads.
#include <gmock/gmock.h>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTableWidget>
#include <QTreeWidget>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "FormDriver.h"
#include "common/Cp1251.h"
#include "dialogs/MergeDlg.h"
#include "model/GeneralSettings.h"
#include "model/StoreRevision.h"
#include "support/ChildProcess.h"
#include "support/GuiDriver.h"

namespace {

class ConcurrentSaveTest : public FormFixture {
 protected:
  void SetUp() override {
    FormFixture::SetUp();
    StoreUsers(root_, {{"Administrator", "adm"}, {"ivan", "1"}});
  }

  // The administrator's password is the first line of standard input and the command's own input
  // follows: "pw\n" is sent as "adm\npw\n". A failed assertion here ends only this helper; the
  // test itself runs on with the failure recorded.
  void Varnelctl(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), "--admin-password-stdin");
    const ProcessResult result = RunProcess(
        VARNELCTL, args, {.environment = {"VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"}},
        "adm\n" + input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  // What `varnelctl show --json` reads from the store.
  nlohmann::json Show() {
    const ProcessResult result =
        RunProcess(VARNELCTL, {"--admin-password-stdin", "show", "--json"},
                   {.environment = {"VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"}}, "adm\n");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return nlohmann::json::parse(result.out);
  }
  static const nlohmann::json* User(const nlohmann::json& shown, const std::string& name) {
    for (const auto& user : shown["users"]) {
      if (user["name"] == name) return &user;
    }
    return nullptr;
  }

  // Clicks Save; each merge dialog that shows is read and answered by `answer` with its round
  // (from 1). How many showed.
  int ClickSaveRounds(const TWebConfigForm& form, const std::function<void(TMergeDlg&, int)>& answer) {
    int shown = 0;
    // The next round's dialog may stand where the last one stood: a guarded pointer tells them apart.
    QPointer<TMergeDlg> last;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<TMergeDlg*>(QApplication::activeModalWidget()); dialog && dialog != last) {
        last = dialog;
        answer(*dialog, ++shown);
      }
    });
    poll.start();
    QTest::mouseClick(FindControl<QPushButton>(form, "SaveBtn"), Qt::LeftButton);
    return shown;
  }
  bool ClickSave(const TWebConfigForm& form, const std::function<void(TMergeDlg&)>& answer) {
    return ClickSaveRounds(form, [&](TMergeDlg& dialog, int) { answer(dialog); }) > 0;
  }

  // The top-level lines of a list of changes, each followed by its lines indented.
  static QStringList Lines(const TMergeDlg& dialog, const char* list = "tvChanges") {
    QStringList lines;
    auto* tree = FindControl<QTreeWidget>(dialog, list);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* item = tree->topLevelItem(i);
      lines << item->text(0);
      for (int j = 0; j < item->childCount(); ++j) lines << "  " + item->child(j)->text(0);
    }
    return lines;
  }

  // Changes the full name of the account in row `row` through the users page's editor.
  static void EditFullName(const TWebConfigForm& form, int row, const QString& fullName) {
    FindControl<QPushButton>(form, "Button1")->click();
    auto* list = FindControl<QAbstractItemView>(form, "UserListView");
    // ClearAndSelect with Rows leaves exactly this row selected for the change button, whatever
    // was selected before.
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FindControl<QPushButton>(form, "ChangeBtn")->click();
    FindControl<QLineEdit>(form, "edUserFullName")->setText(fullName);
    FindControl<QPushButton>(form, "OKBtn")->click();
  }

  // Opens the store afresh, so the checks see what was written and not what a window holds in
  // memory.
  std::unique_ptr<TUserListClass> Stored() {
    auto users = std::make_unique<TUserListClass>();
    users->LoadFromRegistry(*OpenSystemStore(root_.Root()));
    return users;
  }
};

TEST_F(ConcurrentSaveTest, AccountAddedElsewhereSurvivesTheWindowsSaveWithItsOwnEdit) {
  const auto form = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);
  FindControl<QLineEdit>(*form, "edServerTCPPort")->setText(QStringLiteral("7001"));

  Varnelctl({"user", "add", "racer", "--role", "3", "--password-stdin"}, "pw\n");

  QStringList lines;
  const bool merged = ClickSave(*form, [&](TMergeDlg& dialog) {
    lines = Lines(dialog);
    EXPECT_TRUE(FindControl<QWidget>(dialog, "tblConflicts")->isHidden());
    // The window's font, and room for the lists.
    EXPECT_EQ(dialog.font(), form->font());
    EXPECT_GE(dialog.minimumWidth(), 640);
    EXPECT_GE(dialog.minimumHeight(), 480);
    FindControl<QPushButton>(dialog, "btnMerge")->click();
  });
  ASSERT_TRUE(merged);
  ASSERT_GE(lines.size(), 8);
  EXPECT_EQ(lines[0], QStringLiteral("Учетная запись «racer» добавлена"));
  EXPECT_TRUE(lines.contains(QStringLiteral("  Права пользователя: Товаровед"))) << lines.join('|').toStdString();
  EXPECT_TRUE(lines.last().startsWith(QStringLiteral("  изменил: ревизия 1, "))) << lines.last().toStdString();
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral(", varnelctl user add"))) << lines.last().toStdString();
  EXPECT_TRUE(MessageBox::history().empty());
  EXPECT_FALSE(FindControl<QLabel>(*form, "labSaved")->isHidden());
  const auto users = Stored();
  EXPECT_NE(users->FindUser("racer"), nullptr);
  EXPECT_EQ(LoadGeneralSettings(*OpenSystemStore(root_.Root()))->ServerTCPPort, 7001);
  const auto shown = Show();
  EXPECT_EQ(shown["settings"]["ServerTCPPort"], 7001);
  ASSERT_NE(User(shown, "racer"), nullptr);
  EXPECT_EQ((*User(shown, "racer"))["role"], 3);
  // The window shows the merge, and its next Save needs no merge.
  EXPECT_NE(form->Users.FindUser("racer"), nullptr);
  EXPECT_FALSE(ClickSave(*form, [](TMergeDlg& dialog) { dialog.reject(); }));
  // That Save changed nothing: it records no revision.
  EXPECT_EQ(ReadStoreRevision(*OpenSystemStore(root_.Root())), 2u);
}

TEST_F(ConcurrentSaveTest, CancelWritesNothingAndKeepsTheWindowsEdits) {
  const auto form = Start(QStringLiteral("adm"));
  FindControl<QLineEdit>(*form, "edServerTCPPort")->setText(QStringLiteral("7001"));
  Varnelctl({"set", "ClientTCPPort=7002"}, "");
  // Read after the other program's change, so only a write by the window could move it.
  const StoreRevision before = ReadStoreRevision(*OpenSystemStore(root_.Root()));

  EXPECT_TRUE(ClickSave(*form, [](TMergeDlg& dialog) { FindControl<QPushButton>(dialog, "btnCancel")->click(); }));
  EXPECT_TRUE(FindControl<QLabel>(*form, "labSaved")->isHidden());
  const auto store = OpenSystemStore(root_.Root());
  EXPECT_EQ(ReadStoreRevision(*store), before);
  // The store still has its earlier port, while the window below keeps the 7001 typed into it.
  EXPECT_EQ(LoadGeneralSettings(*store)->ServerTCPPort, 6110);
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edServerTCPPort")->text(), QStringLiteral("7001"));
}

TEST_F(ConcurrentSaveTest, TwoWindowsEachKeepTheOthersSave) {
  const auto first = Start(QStringLiteral("adm"));
  const auto second = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);
  FindControl<QLineEdit>(*first, "edServerTCPPort")->setText(QStringLiteral("7001"));
  EXPECT_FALSE(ClickSave(*first, [](TMergeDlg& dialog) { dialog.reject(); }));
  FindControl<QLineEdit>(*second, "edComputerName")->setText(QStringLiteral("srv"));
  QStringList lines;
  EXPECT_TRUE(ClickSave(*second, [&](TMergeDlg& dialog) {
    lines = Lines(dialog);
    FindControl<QPushButton>(dialog, "btnMerge")->click();
  }));
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], QStringLiteral("Прослушивать порт TCP/IP: 6110 → 7001"));
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(", окно"))) << lines[1].toStdString();
  const auto settings = LoadGeneralSettings(*OpenSystemStore(root_.Root()));
  EXPECT_EQ(settings->ServerTCPPort, 7001);
  EXPECT_EQ(settings->ComputerName, "srv");
  EXPECT_EQ(FindControl<QLineEdit>(*second, "edServerTCPPort")->text(), QStringLiteral("7001"));
}

// A backup moved into the store's place while the window is open: Save finds the other file's
// revision, as after any other writer, and merges its edit onto that file.
TEST_F(ConcurrentSaveTest, ABackupMovedIntoTheStoresPlaceIsMergedWithTheWindowsEdit) {
  const auto form = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);
  FindControl<QLineEdit>(*form, "edServerTCPPort")->setText(QStringLiteral("7001"));
  TempRoot backup;
  StoreUsers(backup, {{"Administrator", "adm"}, {"petr", "2"}});
  for (int i = 0; i < 3; ++i) RecordChange(*OpenSystemStore(backup.Root()));
  std::filesystem::rename(backup.Root().StoreFile(), root_.Root().StoreFile());

  QStringList lines;
  ASSERT_TRUE(ClickSave(*form, [&](TMergeDlg& dialog) {
    lines = Lines(dialog);
    FindControl<QPushButton>(dialog, "btnMerge")->click();
  }));
  EXPECT_TRUE(lines.contains(QStringLiteral("Учетная запись «petr» добавлена"))) << lines.join('|').toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("Учетная запись «ivan» удалена"))) << lines.join('|').toStdString();
  EXPECT_TRUE(MessageBox::history().empty());
  const auto users = Stored();
  EXPECT_NE(users->FindUser("petr"), nullptr);
  EXPECT_EQ(users->FindUser("ivan"), nullptr);
  EXPECT_EQ(LoadGeneralSettings(*OpenSystemStore(root_.Root()))->ServerTCPPort, 7001);
}

// After a Save the window's connection stays open; a backup moved into the store's place then is
// read by another program as the backup it is: the log beside the file holds nothing of the
// window's file (it is emptied after each write).
TEST_F(ConcurrentSaveTest, AfterASaveABackupMovedIntoPlaceReadsAsTheBackup) {
  const auto form = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);
  FindControl<QLineEdit>(*form, "edServerTCPPort")->setText(QStringLiteral("7001"));
  EditFullName(*form, 1, QStringLiteral("Иван Петрович"));
  EXPECT_FALSE(ClickSave(*form, [](TMergeDlg& dialog) { dialog.reject(); }));
  TempRoot backup;
  StoreUsers(backup, {{"Administrator", "adm"}, {"petr", "2"}});
  std::filesystem::rename(backup.Root().StoreFile(), root_.Root().StoreFile());

  const ProcessResult listed =
      RunProcess(VARNELCTL, {"--admin-password-stdin", "user", "list"},
                 {.environment = {"VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"}}, "adm\n");
  EXPECT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_EQ(listed.out, "Administrator\t0\t1\t1\tAdministrator\npetr\t0\t1\t1\tpetr\n");
}

// The store's file deleted while the window is open: Save says so and makes no store in its place.
TEST_F(ConcurrentSaveTest, SaveIsRefusedWhenTheStoresFileWasDeleted) {
  const auto form = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);
  FindControl<QLineEdit>(*form, "edServerTCPPort")->setText(QStringLiteral("7001"));
  std::filesystem::remove(root_.Root().StoreFile());

  MessageBox::setNextAnswer(QMessageBox::Ok);
  EXPECT_FALSE(ClickSave(*form, [](TMergeDlg& dialog) { dialog.reject(); }));
  ASSERT_EQ(MessageBox::history().size(), 1u);
  EXPECT_TRUE(MessageBox::history()[0].text.contains(QStringLiteral("удалено или перемещено другой программой")))
      << MessageBox::history()[0].text.toStdString();
  EXPECT_TRUE(FindControl<QLabel>(*form, "labSaved")->isHidden());
  EXPECT_FALSE(std::filesystem::exists(root_.Root().StoreFile()));
}

// The parameter is true when the window's version is to win, false for the store's.
class ConflictChoice : public ConcurrentSaveTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ConflictChoice, SameAccountChangedOnBothSidesTakesTheVersionChosen) {
  const bool windowWins = GetParam();
  const auto form = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);
  EditFullName(*form, 1, QStringLiteral("Иван в окне"));
  Varnelctl({"user", "modify", "ivan", "--full-name", "Иван в хранилище"}, "");
  Varnelctl({"user", "add", "racer", "--role", "3", "--password-stdin"}, "pw\n");

  const bool merged = ClickSave(*form, [&](TMergeDlg& dialog) {
    auto* choice = FindControl<QComboBox>(dialog, "cbChoice0");
    EXPECT_EQ(choice->accessibleName(), QStringLiteral("Оставить: Учетная запись «ivan»"));
    auto* table = FindControl<QTableWidget>(dialog, "tblConflicts");
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("ФИО пользователя: «Иван в окне»"));
    EXPECT_TRUE(table->item(0, 2)->text().startsWith(QStringLiteral("ФИО пользователя: «Иван в хранилище»\n(ревизия ")))
        << table->item(0, 2)->text().toStdString();
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    choice->setCurrentIndex(windowWins ? 0 : 1);
    FindControl<QPushButton>(dialog, "btnMerge")->click();
  });
  ASSERT_TRUE(merged);
  const auto users = Stored();
  ASSERT_NE(users->FindUser("ivan"), nullptr);
  EXPECT_EQ(users->FindUser("ivan")->FullName, Ansi(windowWins ? "Иван в окне" : "Иван в хранилище"));
  EXPECT_NE(users->FindUser("racer"), nullptr);
  const auto shown = Show();
  ASSERT_NE(User(shown, "ivan"), nullptr);
  EXPECT_EQ((*User(shown, "ivan"))["full_name"], windowWins ? "Иван в окне" : "Иван в хранилище");
}

TEST_F(ConcurrentSaveTest, DiscardLoadsTheStoreAfterAskingOnceAndWritesNothing) {
  const auto form = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);
  FindControl<QLineEdit>(*form, "edServerTCPPort")->setText(QStringLiteral("7001"));
  Varnelctl({"set", "ClientTCPPort=7002"}, "");
  const StoreRevision before = ReadStoreRevision(*OpenSystemStore(root_.Root()));

  QStringList own;
  MessageBox::setNextAnswer(QMessageBox::Yes);
  EXPECT_TRUE(ClickSave(*form, [&](TMergeDlg& dialog) {
    own = Lines(dialog, "tvOwnEdits");
    QTest::mouseClick(FindControl<QPushButton>(dialog, "btnDiscard"), Qt::LeftButton);
  }));
  EXPECT_EQ(own, QStringList{QStringLiteral("Прослушивать порт TCP/IP: 6110 → 7001")});
  ASSERT_EQ(MessageBox::history().size(), 1u);
  EXPECT_EQ(MessageBox::history()[0].icon, QMessageBox::Question);
  EXPECT_EQ(ReadStoreRevision(*OpenSystemStore(root_.Root())), before);
  EXPECT_TRUE(FindControl<QLabel>(*form, "labSaved")->isHidden());
  // The window shows the store.
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edServerTCPPort")->text(), QStringLiteral("6110"));
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edClientTCPPort")->text(), QStringLiteral("7002"));
  const auto shown = Show();
  EXPECT_EQ(shown["settings"]["ServerTCPPort"], 6110);
  EXPECT_EQ(shown["settings"]["ClientTCPPort"], 7002);
}

TEST_F(ConcurrentSaveTest, WithoutEditsOfItsOwnSaveLoadsTheStoreAndSaysSo) {
  const auto form = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);
  Varnelctl({"set", "ServerTCPPort=7003"}, "");
  const StoreRevision before = ReadStoreRevision(*OpenSystemStore(root_.Root()));
  MessageBox::setNextAnswer(QMessageBox::Ok);
  EXPECT_FALSE(ClickSave(*form, [](TMergeDlg& dialog) { dialog.reject(); }));
  ASSERT_EQ(MessageBox::history().size(), 1u);
  EXPECT_TRUE(MessageBox::history()[0].text.contains(QStringLiteral("объединять нечего")));
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edServerTCPPort")->text(), QStringLiteral("7003"));
  EXPECT_EQ(ReadStoreRevision(*OpenSystemStore(root_.Root())), before);
  EXPECT_EQ(Show()["settings"]["ServerTCPPort"], 7003);
}

TEST_F(ConcurrentSaveTest, ASecondRoundSaysTheStoreMovedAgainAndKeepsTheChoice) {
  const auto form = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);
  EditFullName(*form, 1, QStringLiteral("Иван в окне"));
  FindControl<QLineEdit>(*form, "edServerTCPPort")->setText(QStringLiteral("7001"));
  Varnelctl({"user", "modify", "ivan", "--full-name", "Иван в хранилище"}, "");

  QString secondIntro;
  QStringList secondChanges;
  int secondChoice = -1;
  const int rounds = ClickSaveRounds(*form, [&](TMergeDlg& dialog, int round) {
    auto* choice = FindControl<QComboBox>(dialog, "cbChoice0");
    if (round == 1) {
      // The window's version of ivan, taken into the window's edits by the merge.
      EXPECT_EQ(choice->currentIndex(), 0);
      // Another writer stores again while the dialog is open.
      Varnelctl({"set", "ClientTCPPort=7002"}, "");
      Varnelctl({"user", "modify", "ivan", "--full-name", "Иван снова"}, "");
    } else {
      secondIntro = FindControl<QLabel>(dialog, "labRound")->text();
      secondChanges = Lines(dialog);
      secondChoice = choice->currentIndex();
    }
    QTest::mouseClick(FindControl<QPushButton>(dialog, "btnMerge"), Qt::LeftButton);
  });
  EXPECT_EQ(rounds, 2);
  EXPECT_TRUE(secondIntro.contains(QStringLiteral("снова"))) << secondIntro.toStdString();
  // ivan conflicts again, with the window's version (the choice made) chosen.
  EXPECT_EQ(secondChoice, 0);
  ASSERT_FALSE(secondChanges.isEmpty());
  EXPECT_EQ(secondChanges[0], QStringLiteral("Учетная запись «ivan» изменена"));
  const auto shown = Show();
  EXPECT_EQ(shown["settings"]["ServerTCPPort"], 7001);
  EXPECT_EQ(shown["settings"]["ClientTCPPort"], 7002);
  EXPECT_EQ((*User(shown, "ivan"))["full_name"], "Иван в окне");
}

// Names the two runs by the side that wins, so a failure shows which choice broke.
INSTANTIATE_TEST_SUITE_P(Choices, ConflictChoice, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Window" : "Store"; });

}  // namespace
