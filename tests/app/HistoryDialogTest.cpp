// The history in the window, on a store that real varnelctl processes wrote a few revisions to:
// "История изменений..." on the server page, a revision picked with a click, what it changed
// field by field, "Вернуть к этой ревизии" and "Отменить эту ревизию" confirmed, a conflicting
// undo settled in the merge dialog, and the window showing the result. Each write is checked
// against what `varnelctl show --json` reads.
#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QTableWidget>
#include <QTreeWidget>
#include <nlohmann/json.hpp>

#include "FormDriver.h"
#include "dialogs/HistoryDlg.h"
#include "dialogs/MergeDlg.h"
#include "support/ChildProcess.h"
#include "support/GuiDriver.h"

namespace {

// Runs the history dialog against a store whose revisions come from child processes. A test first
// writes its revisions with Varnelctl, then opens the window with Start, queues the message box
// answers, and only then calls WithHistory, whose click blocks in nested modal loops until the
// dialog is closed. The callbacks therefore run inside those loops and copy what they see into the
// test's locals, which are checked after WithHistory returns. The stored result is read back by a
// new process through Show, apart from what the window holds.
class HistoryDialogTest : public FormFixture {
 protected:
  // The password "adm" stored here is the one Varnelctl sends and the tests give to Start. This
  // write takes no revision number: the first Varnelctl write after it is revision 1.
  void SetUp() override {
    FormFixture::SetUp();
    StoreUsers(root_, {{"Administrator", "adm"}, {"ivan", "1"}});
  }

  // The administrator's password is the first line on standard input and `input` follows it, so
  // adding racer sends "adm\npw\n". A failing exit code is reported but does not stop the test;
  // the output is returned all the same.
  std::string Varnelctl(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), "--admin-password-stdin");
    const ProcessResult result = RunProcess(
        VARNELCTL, args, {.environment = {"VARNEL_ROOT=" + root_.Dir().string(), "ASAN_OPTIONS=detect_leaks=0"}},
        "adm\n" + input);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return result.out;
  }
  nlohmann::json Show() { return nlohmann::json::parse(Varnelctl({"show", "--json"})); }
  // The pointer leads into `shown`, so the document must outlive it; null means that no user has
  // the name.
  static const nlohmann::json* User(const nlohmann::json& shown, const std::string& name) {
    for (const auto& user : shown["users"]) {
      if (user["name"] == name) return &user;
    }
    return nullptr;
  }

  // Clicks "История изменений..."; once the dialog is open, `act` works it (from the event loop,
  // so that it may open further modal dialogs) and the dialog is closed with "Закрыть". A merge
  // dialog that opens meanwhile is answered by `merge`.
  void WithHistory(const TWebConfigForm& form, const std::function<void(THistoryDlg&)>& act,
                   const std::function<void(TMergeDlg&)>& merge = {}) {
    // Becomes null if the dialog is destroyed while `act` runs, and the closing click is then
    // skipped.
    QPointer<THistoryDlg> history;
    bool acted = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      // This branch has no guard like `acted`: a `merge` that leaves its dialog open is called
      // again at the next tick.
      if (auto* dialog = qobject_cast<TMergeDlg*>(modal)) {
        if (merge) {
          merge(*dialog);
        } else {
          ADD_FAILURE() << "the merge dialog opened";
          dialog->reject();
        }
        return;
      }
      auto* dialog = qobject_cast<THistoryDlg*>(modal);
      if (dialog == nullptr || acted) return;
      // Set before the work is scheduled, because the poll keeps firing while the dialog is open
      // and would otherwise start `act` again.
      acted = true;
      history = dialog;
      // Qt does not fire a timer again while its own handler is still running. If `act` were
      // called directly here, the poll would stand still and never see a merge dialog opened by
      // it.
      QTimer::singleShot(0, dialog, [&, dialog] {
        act(*dialog);
        if (history) QTest::mouseClick(FindControl<QPushButton>(*dialog, "btnClose"), Qt::LeftButton);
      });
    });
    poll.start();
    // Returns only when the history dialog has closed, which keeps the locals captured by
    // reference alive for as long as the handlers use them.
    QTest::mouseClick(FindControl<QPushButton>(form, "btnHistory"), Qt::LeftButton);
    EXPECT_TRUE(acted);
  }

  // Clicks the row of a revision.
  static void Pick(THistoryDlg& dialog, int revision) {
    auto* table = FindControl<QTableWidget>(dialog, "tblRevisions");
    for (int row = 0; row < table->rowCount(); ++row) {
      if (table->item(row, 0)->text() == QString::number(revision)) {
        // The rectangle is in viewport coordinates, so the click goes to the viewport and not to
        // the table itself.
        const QRect cell = table->visualRect(table->model()->index(row, 4));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        return;
      }
    }
    ADD_FAILURE() << "no row of revision " << revision;
  }
  // Flattens two levels of the tree: headings stand as they are and their fields get two leading
  // spaces, so a test can tell them apart.
  static QStringList Details(const THistoryDlg& dialog) {
    QStringList lines;
    auto* tree = FindControl<QTreeWidget>(dialog, "tvDetails");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      lines << tree->topLevelItem(i)->text(0);
      for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
        lines << "  " + tree->topLevelItem(i)->child(j)->text(0);
    }
    return lines;
  }
  // Takes a table row, not a revision number; row 0 is the newest revision.
  static QString What(const THistoryDlg& dialog, int row) {
    return FindControl<QTableWidget>(dialog, "tblRevisions")->item(row, 4)->text();
  }
};

TEST_F(HistoryDialogTest, ListsTheRevisionsAndRestoresOneAfterConfirming) {
  // Revision 0 is the state found before the first write.
  Varnelctl({"set", "ServerTCPPort=7001"});                                        // 1
  Varnelctl({"user", "add", "racer", "--role", "3", "--password-stdin"}, "pw\n");  // 2
  Varnelctl({"--comment", "порт для новой кассы", "set", "ServerTCPPort=7005"});   // 3
  const auto form = Start(QStringLiteral("adm"));
  // The exit is only recorded, so Start returns a form even after a refused start-up; this stops
  // the test before it uses one.
  ASSERT_EQ(exit_.Code(), -1);

  QStringList details;
  QString newest, through;
  // Starts as true so that the check below fails if the callback never ran.
  bool restoreOnNewest = true;
  // Answers are used in the order of the boxes: Yes to the confirmation, Ok to the report of the
  // new revision.
  MessageBox::setNextAnswer(QMessageBox::Yes);
  MessageBox::setNextAnswer(QMessageBox::Ok);
  WithHistory(*form, [&](THistoryDlg& dialog) {
    newest = What(dialog, 0);
    through = FindControl<QTableWidget>(dialog, "tblRevisions")->item(0, 3)->text();
    restoreOnNewest = FindControl<QPushButton>(dialog, "btnRestore")->isEnabled();
    Pick(dialog, 2);
    details = Details(dialog);
    Pick(dialog, 1);
    QTest::mouseClick(FindControl<QPushButton>(dialog, "btnRestore"), Qt::LeftButton);
  });
  EXPECT_EQ(newest, QStringLiteral("Прослушивать порт TCP/IP: 7001 → 7005 — «порт для новой кассы»"));
  EXPECT_EQ(through, QStringLiteral("varnelctl set"));
  EXPECT_FALSE(restoreOnNewest);
  ASSERT_FALSE(details.isEmpty());
  EXPECT_EQ(details[0], QStringLiteral("Учетная запись «racer» добавлена"));
  EXPECT_TRUE(details.contains(QStringLiteral("  Права пользователя: Товаровед"))) << details.join('|').toStdString();
  // Fatal on a mismatch, because the next lines index both entries.
  ASSERT_EQ(MessageBox::history().size(), 2u);
  EXPECT_TRUE(MessageBox::history()[0].text.contains(QStringLiteral("ревизии 1")))
      << MessageBox::history()[0].text.toStdString();
  EXPECT_EQ(MessageBox::history()[1].text, QStringLiteral("Записана ревизия 4."));

  // Going back to revision 1 undoes both later ones: the port returns from 7005 to 7001 and racer,
  // added in 2, is gone. The restore is itself written as revision 4.
  const auto shown = Show();
  EXPECT_EQ(shown["settings"]["ServerTCPPort"], 7001);
  EXPECT_EQ(User(shown, "racer"), nullptr);
  // The window shows what was written.
  EXPECT_EQ(FindControl<QLineEdit>(*form, "edServerTCPPort")->text(), QStringLiteral("7001"));
  EXPECT_EQ(form->Users.FindUser("racer"), nullptr);
  EXPECT_NE(Varnelctl({"history"}).find("откат к ревизии 1"), std::string::npos);
}

TEST_F(HistoryDialogTest, UndoesJustOneRevisionAndKeepsTheLaterOnes) {
  Varnelctl({"user", "add", "racer", "--role", "3", "--password-stdin"}, "pw\n");  // 1
  Varnelctl({"set", "ServerTCPPort=7001"});                                        // 2
  const auto form = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);

  // Three answers serve two clicks: the first click uses up No, the second Yes and then Ok.
  MessageBox::setNextAnswer(QMessageBox::No);  // asked, and declined: nothing written
  MessageBox::setNextAnswer(QMessageBox::Yes);
  MessageBox::setNextAnswer(QMessageBox::Ok);
  WithHistory(*form, [&](THistoryDlg& dialog) {
    Pick(dialog, 1);
    QTest::mouseClick(FindControl<QPushButton>(dialog, "btnUndo"), Qt::LeftButton);
    // Read by another process while the dialog is still open, before the second click can remove
    // racer.
    EXPECT_NE(User(Show(), "racer"), nullptr);
    QTest::mouseClick(FindControl<QPushButton>(dialog, "btnUndo"), Qt::LeftButton);
  });
  const auto shown = Show();
  EXPECT_EQ(User(shown, "racer"), nullptr);
  // Set by revision 2, so it survives the undo of revision 1; a return to revision 0 would have
  // lost it.
  EXPECT_EQ(shown["settings"]["ServerTCPPort"], 7001);
  EXPECT_EQ(form->Users.FindUser("racer"), nullptr);
  EXPECT_NE(Varnelctl({"history"}).find("отмена ревизии 1"), std::string::npos);
}

class UndoConflict : public HistoryDialogTest, public ::testing::WithParamInterface<bool> {};

TEST_P(UndoConflict, IsSettledInTheMergeDialog) {
  const bool undoWins = GetParam();
  // Both writes change the same field: "ivan", then Петрова, then Сидорова. Undoing revision 1
  // wants "ivan" back, but the field no longer holds the value that revision wrote, hence the
  // conflict.
  Varnelctl({"user", "modify", "ivan", "--full-name", "Кассир Петрова"});   // 1
  Varnelctl({"user", "modify", "ivan", "--full-name", "Кассир Сидорова"});  // 2
  const auto form = Start(QStringLiteral("adm"));
  ASSERT_EQ(exit_.Code(), -1);

  QString undoSide, nowSide;
  MessageBox::setNextAnswer(QMessageBox::Yes);
  MessageBox::setNextAnswer(QMessageBox::Ok);
  WithHistory(
      *form,
      [&](THistoryDlg& dialog) {
        Pick(dialog, 1);
        QTest::mouseClick(FindControl<QPushButton>(dialog, "btnUndo"), Qt::LeftButton);
      },
      [&](TMergeDlg& merge) {
        auto* table = FindControl<QTableWidget>(merge, "tblConflicts");
        // Column 1 holds the value the undo would bring back, column 2 the present one.
        undoSide = table->item(0, 1)->text();
        nowSide = table->item(0, 2)->text();
        // Choice 0 takes the undo's side, choice 1 keeps the present value.
        FindControl<QComboBox>(merge, "cbChoice0")->setCurrentIndex(undoWins ? 0 : 1);
        QTest::mouseClick(FindControl<QPushButton>(merge, "btnMerge"), Qt::LeftButton);
      });
  EXPECT_EQ(undoSide, QStringLiteral("ФИО пользователя: «ivan»"));
  // Only the beginning is compared, so the cell may say more after the value.
  EXPECT_TRUE(nowSide.startsWith(QStringLiteral("ФИО пользователя: «Кассир Сидорова»"))) << nowSide.toStdString();
  const auto shown = Show();
  EXPECT_EQ((*User(shown, "ivan"))["full_name"], undoWins ? "ivan" : "Кассир Сидорова");
}

// Names the two runs Undo (true) and Now (false) after the side that wins.
INSTANTIATE_TEST_SUITE_P(Choices, UndoConflict, ::testing::Values(true, false),
                         [](const auto& param) { return param.param ? "Undo" : "Now"; });

}  // namespace
