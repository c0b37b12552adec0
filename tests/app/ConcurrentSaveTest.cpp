// The window's Save when another program changed the store after the window loaded it: a real
// varnelctl process changes the store, then a real click on "Сохранить". Nothing is lost: the
// merge dialog shows what changed elsewhere and, when taken, keeps both changes; a change of
// the same account on both sides is settled as the person chooses; cancel writes nothing.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>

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

  void Varnelctl(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), "--admin-password-stdin");
    const ProcessResult result = RunProcess(
        VARNELCTL, args, {.environment = {"VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"}},
        "adm\n" + input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }

  // Clicks Save; the merge dialog, when it shows, is read and answered by `answer`. Whether it showed.
  bool ClickSave(const TWebConfigForm& form, const std::function<void(TMergeDlg&)>& answer) {
    bool shown = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (auto* dialog = qobject_cast<TMergeDlg*>(QApplication::activeModalWidget()); dialog && !shown) {
        shown = true;
        answer(*dialog);
      }
    });
    poll.start();
    QTest::mouseClick(FindControl<QPushButton>(form, "SaveBtn"), Qt::LeftButton);
    return shown;
  }

  static QStringList Lines(const TMergeDlg& dialog) {
    QStringList lines;
    auto* list = FindControl<QListWidget>(dialog, "lbChanges");
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
  }

  // Changes the full name of the account in row `row` through the users page's editor.
  static void EditFullName(const TWebConfigForm& form, int row, const QString& fullName) {
    FindControl<QPushButton>(form, "Button1")->click();
    auto* list = FindControl<QAbstractItemView>(form, "UserListView");
    list->selectionModel()->select(list->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FindControl<QPushButton>(form, "ChangeBtn")->click();
    FindControl<QLineEdit>(form, "edUserFullName")->setText(fullName);
    FindControl<QPushButton>(form, "OKBtn")->click();
  }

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
    FindControl<QPushButton>(dialog, "btnMerge")->click();
  });
  ASSERT_TRUE(merged);
  EXPECT_EQ(lines, QStringList{QStringLiteral("Добавлена учетная запись \"racer\"")});
  EXPECT_TRUE(MessageBox::history().empty());
  EXPECT_FALSE(FindControl<QLabel>(*form, "labSaved")->isHidden());
  const auto users = Stored();
  EXPECT_NE(users->FindUser("racer"), nullptr);
  EXPECT_EQ(LoadGeneralSettings(*OpenSystemStore(root_.Root()))->ServerTCPPort, 7001);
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
  const StoreRevision before = ReadStoreRevision(*OpenSystemStore(root_.Root()));

  EXPECT_TRUE(ClickSave(*form, [](TMergeDlg& dialog) { FindControl<QPushButton>(dialog, "btnCancel")->click(); }));
  EXPECT_TRUE(FindControl<QLabel>(*form, "labSaved")->isHidden());
  const auto store = OpenSystemStore(root_.Root());
  EXPECT_EQ(ReadStoreRevision(*store), before);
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
  EXPECT_EQ(lines, QStringList{QStringLiteral("Изменен параметр ServerTCPPort")});
  const auto settings = LoadGeneralSettings(*OpenSystemStore(root_.Root()));
  EXPECT_EQ(settings->ServerTCPPort, 7001);
  EXPECT_EQ(settings->ComputerName, "srv");
  EXPECT_EQ(FindControl<QLineEdit>(*second, "edServerTCPPort")->text(), QStringLiteral("7001"));
}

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
    EXPECT_EQ(choice->accessibleName(), QStringLiteral("Сохранить: Учетная запись \"ivan\""));
    choice->setCurrentIndex(windowWins ? 0 : 1);
    FindControl<QPushButton>(dialog, "btnMerge")->click();
  });
  ASSERT_TRUE(merged);
  const auto users = Stored();
  ASSERT_NE(users->FindUser("ivan"), nullptr);
  EXPECT_EQ(users->FindUser("ivan")->FullName, Ansi(windowWins ? "Иван в окне" : "Иван в хранилище"));
  EXPECT_NE(users->FindUser("racer"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Choices, ConflictChoice, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Window" : "Store"; });

}  // namespace
