// Takes the pictures shown in the README: the password prompt, the main window's pages, the user
// editor and the two dialogs it opens, the merge dialog and the history. The real window, started against a fresh
// machine root with a few sample accounts, drawn by the platform it runs on (run it under Xvfb:
// scripts/screenshots.sh).
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "FormDriver.h"
#include "common/Cp1251.h"
#include "dialogs/FormFont.h"
#include "model/ConfigWrite.h"
#include "model/ReportCatalogue.h"

namespace {

bool Save(QWidget* widget, const QDir& folder, const QString& name) {
  const QString file = folder.filePath(name);
  const bool saved = widget->grab().save(file);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  ReportCatalogueScope catalogue;
  QApplication application(argc, argv);
  // The texts drawn as the program draws them.
  NameApplicationFontByItsFace();
  DrawTextsUnshaped();
  const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs"));

  TempRoot root;
  {
    auto store = OpenSystemStore(root.Root());
    TUserListClass users;
    users.AddUser(AdministratorName, 0, "demo", "", Ansi("Администратор системы"), "", true);
    users.AddUser("ivanov", 1, "", "", Ansi("Иванов Иван Иванович"), "", true);
    users.AddUser("petrova", 2, "x", "", Ansi("Петрова Анна Сергеевна"), "", true);
    users.SaveToRegistry(*store);
  }
  NoHostResolver hosts;
  NoProcesses processes;
  TWebConfigForm form(PlatformServices{root.Root(), hosts, processes});

  bool ok = true;
  QTimer answer;
  answer.setInterval(50);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* dialog = qobject_cast<TPasswordDlg*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    answer.stop();
    FindControl<QLineEdit>(*dialog, QStringLiteral("Password"))->setText(QStringLiteral("demo"));
    ok = Save(dialog, folder, QStringLiteral("password-prompt.png")) && ok;
    FindControl<QPushButton>(*dialog, QStringLiteral("OKBtn"))->click();
  });
  answer.start();
  form.show();
  if (!form.isVisible()) return 1;

  FindControl<QPushButton>(form, QStringLiteral("Button1"))->click();
  auto* pages = FindControl<QTabWidget>(form, QStringLiteral("PageControl1"));
  const QStringList names = {QStringLiteral("client-page.png"), QStringLiteral("server-page.png"),
                             QStringLiteral("users-page.png")};
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    QApplication::processEvents();
    ok = Save(&form, folder, names.value(page)) && ok;
  }

  // The editor of one account, and the two dialogs it opens for that account.
  FindControl<QTableView>(form, QStringLiteral("UserListView"))->selectRow(2);
  FindControl<QPushButton>(form, QStringLiteral("ChangeBtn"))->click();
  QApplication::processEvents();
  ok = Save(&form, folder, QStringLiteral("user-editor.png")) && ok;
  const auto saveDialog = [&](const char* button, const QString& name) {
    QTimer::singleShot(300, [&, name] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        ok = false;
        return;
      }
      ok = Save(dialog, folder, name) && ok;
      dialog->reject();
    });
    FindControl<QPushButton>(form, button)->click();
  };
  saveDialog("Button3", QStringLiteral("address-list-editor.png"));
  saveDialog("Button2", QStringLiteral("report-access-editor.png"));

  // The merge: the window changes petrova's full name and the port while another program changes
  // petrova too and adds an account; then the history of those writes.
  FindControl<QLineEdit>(form, QStringLiteral("edUserFullName"))->setText(QStringLiteral("Кассир Петрова"));
  FindControl<QPushButton>(form, QStringLiteral("OKBtn"))->click();
  FindControl<QLineEdit>(form, QStringLiteral("edServerTCPPort"))->setText(QStringLiteral("6111"));
  const auto writeElsewhere = [&](const char* frontEnd, const std::function<void(ConfigSnapshot&)>& edit) {
    auto store = OpenSystemStore(root.Root());
    StoredConfiguration stored = LoadStoredConfiguration(*store);
    edit(stored.snapshot);
    TUserListClass users;
    for (const TUserItem& user : stored.snapshot.users) users.AddUser(user);
    SaveConfigurationAt(*store, stored.revision, users, stored.snapshot.settings, ChangeSourceOf(frontEnd));
  };
  writeElsewhere("varnelctl user modify", [](ConfigSnapshot& c) {
    c.users[2].FullName = Ansi("Кассир Сидорова");
    c.users[2].UserType = 1;
  });
  writeElsewhere("varnelctl user add", [](ConfigSnapshot& c) {
    TUserItem user;
    user.UserName = "kassir2";
    user.FullName = Ansi("Смирнов Олег");
    user.Password = "x";
    user.UserType = 2;
    user.AddrList = "10.0.0.5=" + Ansi("касса 2");
    user.Enabled = true;
    c.users.push_back(user);
  });
  const auto saveModal = [&](QWidget* owner, const char* button, const QString& name) {
    QTimer::singleShot(300, [&, name] {
      auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) {
        ok = false;
        return;
      }
      ok = Save(dialog, folder, name) && ok;
      dialog->reject();
    });
    FindControl<QPushButton>(*owner, button)->click();
  };
  saveModal(&form, "SaveBtn", QStringLiteral("merge-dialog.png"));
  saveModal(&form, "btnHistory", QStringLiteral("history-dialog.png"));
  return ok ? 0 : 1;
}
